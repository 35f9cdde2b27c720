#pragma once
// The house ad: a promotion of another app (an icon with a line of text, or a full-screen picture
// with a close button) decided at run time by a small JSON document from the promotion server, so
// the promotion changes without a new build. The document and the picture are fetched off the main
// thread with timeouts and size caps, and the picture is decoded there within bounds on what it may
// cost; anything that goes wrong leaves the house ad as the level content set it. The same component
// carries the rating button that opens this game's store page.
#include <memory>
#include <string>

#include "platform/core/asset.h"
#include "platform/core/gameobject.h"
#include "platform/net/http.h"
#include "platform/ui/draw_list.h"

namespace ty {

// Where the promotion document and the store pages live. Each host is a host name with an optional
// port, nothing more; TY_PROMOTION_HOST and TY_STORE_HOST override them.
class PromotionSettings : public DataAsset {
  TY_OBJECT(PromotionSettings)
 public:
  std::string promotionHost = "promo.tumbleyard.example";
  std::string storeHost = "play.google.com";

  // The hosts in force: the environment's when it names a valid one, else this asset's (an invalid
  // one is an error line and gives an empty host, which fetches and opens nothing).
  std::string PromotionHost() const;
  std::string StoreHost() const;
  // "http://HOST/tallowby/data.json", or empty without a valid host.
  std::string DocumentUrl() const;
  // The store's web page of the app `id` ("https://HOST/store/apps/details?id=ID", the id
  // percent-encoded so that it can never change the host or the path), or empty without a host.
  std::string StorePage(std::string_view id) const;
};

// The promotion document: every value a string; missing keys (and values that are not strings)
// stay empty.
struct MyData {
  std::string IsEnabled, AppTitle, IconUrl, InterstitialSpriteUrl, Id, Text, FRate, TotalInterstitialPerc,
      HouseInterstitialPerc;
  // False (and `out` untouched) when `text` is not a JSON object.
  static bool FromJson(const std::string& text, MyData& out);
};

// A whole number in decimal text, surrounding spaces allowed; 0 for anything else.
int ParsePercentage(const std::string& text);

// The house ad's line of text as its label shows it: the first GetJSON::kMaxTextChars characters
// (a longer text, up to the document's size, would cost every frame its layout and drawing).
std::string LabelLine(const std::string& text);

class GetJSON : public Component {
  TY_OBJECT(GetJSON)
 public:
  enum class State { Content, Hidden, Destroyed, Filled };

  Ref<GameObject> HouseAd;      // carries a RawImage (and the Button bound to HouseAdClicked)
  Ref<GameObject> HouseAdText;  // carries the icon form's Text
  Ref<GameObject> FRatePanel;
  Ref<GameObject> CloseButton;
  bool interstitial = false;
  Ref<PromotionSettings> settings;
  std::string url;  // set at the first frame from the settings

  ui::UITextureId image = 0;  // the downloaded picture
  std::string json;
  std::string isEnabled, appTitle, iconUrl, interstitialSpriteUrl, id, text;
  std::string totalInterstitialPercString, houseInterstitialPercString;
  int totalInterstitialPerc = 100;
  int houseInterstitialPerc = 100;
  std::string fRate;
  const std::string& FRate() const { return fRate; }

  // Each download gives up after this long (and a connection after at most 4 s).
  float timeoutSeconds = 10;
  // Limits of the two downloads.
  static constexpr size_t kMaxDocumentBytes = 64 * 1024;
  static constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;
  static constexpr int kMaxPictureSide = 2048;
  static constexpr size_t kMaxTextChars = 200;

  void HouseAdClicked();
  void HouseAdCloseClicked();
  void FRateClicked();

  State GetState() const;
  static const char* StateName(State s);

  void Start() override;
  void OnDestroy() override;

 private:
  bool Shows() const { return isEnabled == "true" || interstitial; }
  Sequence LoadJSON();
  Sequence LoadImage();
  static void Hide(GameObject* go);
  net::HttpLimits Limits(size_t maxBytes) const;
  SequenceHandle loadSequence;
  std::shared_ptr<net::HttpRequest> pending_;  // cancelled if the scene goes first
  bool hidden_ = false, filled_ = false;
};

}  // namespace ty
