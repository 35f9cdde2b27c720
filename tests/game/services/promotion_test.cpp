// The house ad against a real HTTP server on 127.0.0.1: what the document switches on and off, the
// self-promotion rule, the percentages, and every way a download can go wrong, none of which may
// block the frames or fill the house ad with something broken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "game/services/get_json.h"
#include "http_server.h"
#include "platform/core/application.h"
#include "platform/net/http.h"
#include "platform/net/url.h"
#include "platform/store/store_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "test_util.h"
#include "testkit/pictures.h"

namespace ty {
namespace {

// The settings live in the fixture and the component holds a Ref to them, so a test may change a
// host before it calls Start. The object pointers belong to the current scene: Start sets them
// anew, and they must not be used once that scene has been replaced.
struct PromotionTest : test::EngineFixture {
  test::HttpServer server;
  PromotionSettings settings;
  GetJSON* promo = nullptr;
  GameObject *ad = nullptr, *label = nullptr, *close = nullptr, *rate = nullptr;

  void SetUp() override {
    test::EngineFixture::SetUp();
    // The rating test reads a stored value back, so nothing from an earlier test may be left in
    // the store.
    Prefs().DeleteAll();
    settings.promotionHost = server.Host();
    settings.storeHost = "store.test";
  }
  // The house ad as the level content gives it (hidden), fetching what the server answers.
  void Start(bool interstitial, float timeout = 5) {
    // Call it after the answers have been put on the server. The component's fields are filled in
    // after AddComponent, so the fetch can't begin before the next frame, when all of them are
    // set.
    GameObject* canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    ad = scene->CreateObject("HouseAd", canvas->transform());
    ad->AddComponent<ui::RectTransform>();
    // Alpha 0 keeps the empty picture unseen; a fill has to raise it to 1, which the icon test
    // checks.
    ad->AddComponent<ui::RawImage>()->color = {1, 1, 1, 0};
    ad->SetActive(false);
    label = scene->CreateObject("HouseAdText", ad->transform());
    label->AddComponent<ui::RectTransform>();
    // A marker text: finding it unchanged later proves that no part of a refused answer reached
    // the label.
    label->AddComponent<ui::Text>()->text = "from the content";
    label->SetActive(false);
    close = scene->CreateObject("CloseButton", ad->transform());
    close->SetActive(false);
    rate = scene->CreateObject("FRatePanel", canvas->transform());
    promo = scene->CreateObject("Promotion")->AddComponent<GetJSON>();
    promo->HouseAd = Ref<GameObject>(ad);
    promo->HouseAdText = Ref<GameObject>(label);
    promo->CloseButton = Ref<GameObject>(close);
    promo->FRatePanel = Ref<GameObject>(rate);
    promo->interstitial = interstitial;
    promo->timeoutSeconds = timeout;
    promo->settings = Ref<PromotionSettings>(&settings);
  }
  // Frames go on (a frame never waits for the network) until no download has run for a few frames.
  void Settle(double realSeconds = 5) {
    // The limit is in wall-clock time because the server and the workers run in real time,
    // whatever the game's clock says. Running out of it reports nothing here, so callers check the
    // state themselves.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    int quiet = 0;
    while (quiet < 4 && std::chrono::steady_clock::now() < end) {
      auto before = std::chrono::steady_clock::now();
      Frames(1);
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "a frame blocked";
      // One idle frame isn't enough: the picture is asked for after the document has come, and a
      // gap between the two must not end the wait. A running download sets the count back to 0, so
      // four idle frames in a row are needed.
      quiet = net::HttpService::Of(engine).Running() == 0 ? quiet + 1 : 0;
      // Gives the server and the download workers time to run between frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void Document(const nlohmann::json& doc) { server.Serve("/tallowby/data.json", doc.dump(), 200, "application/json"); }
  // The percentages are strings too, because the parser leaves a field empty when its value is not
  // a string. The two picture addresses differ, so the server's hits tell which form was fetched.
  // Neither picture is served here: a test that doesn't serve one gets a failed picture download.
  nlohmann::json Doc(const char* enabled, const std::string& id = "com.other.game") {
    return {{"IsEnabled", enabled},
            {"AppTitle", "Rocketyard"},
            {"IconUrl", server.Url("/icon.png")},
            {"InterstitialSpriteUrl", server.Url("/full.png")},
            {"Id", id},
            {"Text", "Try Rocketyard!"},
            {"FRate", "5"},
            {"TotalInterstitialPerc", "42"},
            {"HouseInterstitialPerc", "7"}};
  }
  const ui::UITexture* Picture() const { return ui::UITextures::Get(ad->GetComponent<ui::RawImage>()->texture); }
};

TEST_F(PromotionTest, TheIconFormFillsWithThePictureAndTheLineOfText) {
  Document(Doc("true"));
  // Unequal sides, so that a swapped width and height would show.
  server.Serve("/icon.png", test::PngBytes(64, 32), 200, "image/png");
  Start(false);
  Settle();
  ASSERT_EQ(promo->GetState(), GetJSON::State::Filled);
  EXPECT_TRUE(ad->ActiveSelf());
  ASSERT_NE(Picture(), nullptr);
  EXPECT_EQ(Picture()->width, 64);
  EXPECT_EQ(Picture()->height, 32);
  EXPECT_EQ(ad->GetComponent<ui::RawImage>()->color.a, 1.f);
  EXPECT_TRUE(label->ActiveSelf());
  EXPECT_EQ(label->GetComponent<ui::Text>()->text, "Try Rocketyard!");
  EXPECT_FALSE(close->ActiveSelf());
  EXPECT_EQ(promo->appTitle, "Rocketyard");
  EXPECT_EQ(promo->totalInterstitialPerc, 42);
  EXPECT_EQ(promo->houseInterstitialPerc, 7);
  // The icon form must not spend a download on the full-screen picture.
  EXPECT_EQ(server.Hits("/full.png"), 0);
  EXPECT_TRUE(Log::Errors().empty());
}

// The largest picture of either format is decoded on the download's worker: the frames never wait for it.
TEST_F(PromotionTest, TheLargestPicturesOfBothFormatsAreDrawn) {
  const Image big =
      test::Quarters(GetJSON::kMaxPictureSide, GetJSON::kMaxPictureSide,
                     {{{200, 60, 40, 255}, {20, 120, 220, 255}, {250, 250, 250, 255}, {10, 10, 10, 255}}});
  // Both formats go out under the same .png address and without a stated content type, so the JPEG
  // passes only if the address's ending doesn't decide how it is read.
  for (const std::string& picture : {test::EncodeJpeg(big, true), test::EncodePng(big, PNG_COLOR_TYPE_RGB, 8, true)}) {
    Document(Doc("true"));
    server.Serve("/icon.png", picture);
    Start(false);
    Settle();
    ASSERT_EQ(promo->GetState(), GetJSON::State::Filled);
    ASSERT_NE(Picture(), nullptr);
    EXPECT_EQ(Picture()->width, GetJSON::kMaxPictureSide);
    EXPECT_EQ(Picture()->height, GetJSON::kMaxPictureSide);
    // Ends the old house ad before the next Start builds another. The fixture's scene pointer has
    // to follow, since Start creates its objects through it.
    engine.SetScene(std::make_unique<Scene>("next"));
    scene = engine.ActiveScene();
  }
}

TEST_F(PromotionTest, ALongTextIsCutToALineBeforeItReachesTheLabel) {
  // 60,000 characters (the 200th and 201st of two bytes in UTF-8): the label gets the first 200.
  std::string text = std::string(199, 'a') + "\xc3\xbc\xc3\xbc" + std::string(59799, 'b');
  nlohmann::json doc = Doc("true");
  doc["Text"] = text;
  Document(doc);
  server.Serve("/icon.png", test::PngBytes(8, 8), 200, "image/png");
  Start(false);
  Settle();
  ASSERT_EQ(promo->GetState(), GetJSON::State::Filled);
  const std::string& shown = label->GetComponent<ui::Text>()->text;
  // The cut counts characters, not bytes: 199 + 1 characters are 199 + 2 = 201 bytes, and a cut at
  // 200 bytes would split the last one. Comparing inside EXPECT_TRUE keeps a failure from printing
  // the whole text.
  EXPECT_TRUE(shown == std::string(199, 'a') + "\xc3\xbc") << "the label shows " << shown.size() << " bytes";
  EXPECT_TRUE(promo->text == text);  // the document's value stays as it came
}

TEST_F(PromotionTest, WhatTheDocumentSwitchesOnAndOff) {
  struct Case {
    const char* name;
    const char* enabled;
    bool interstitial;
    std::string id;
    GetJSON::State state;
  };
  // IsEnabled must be exactly "true" for the icon form, while the full-screen form fills even with
  // "no". An ad whose Id is this game's own identifier is removed altogether, not just hidden.
  for (const Case& c : {
           Case{"letter case differs", "True", false, "com.other.game", GetJSON::State::Hidden},
           Case{"full screen without true", "no", true, "com.other.game", GetJSON::State::Filled},
           Case{"promoting itself", "true", false, std::string(Application::Identifier()), GetJSON::State::Destroyed},
       }) {
    SCOPED_TRACE(c.name);
    Document(Doc(c.enabled, c.id));
    server.Serve("/icon.png", test::PngBytes(8, 8), 200, "image/png");
    // The pictures are 8 and 16 wide, so a width of 16 below proves that the full-screen one was
    // taken.
    server.Serve("/full.png", test::PngBytes(16, 9), 200, "image/png");
    Start(c.interstitial);
    Settle();
    EXPECT_EQ(promo->GetState(), c.state);
    if (c.state == GetJSON::State::Hidden) {
      EXPECT_FALSE(ad->ActiveSelf());
    }
    if (c.state == GetJSON::State::Filled) {
      EXPECT_TRUE(ad->ActiveSelf());
      EXPECT_TRUE(close->ActiveSelf());  // the full-screen form's close button
      EXPECT_FALSE(label->ActiveSelf());
      ASSERT_NE(Picture(), nullptr);
      EXPECT_EQ(Picture()->width, 16);
    }
    if (c.state == GetJSON::State::Destroyed) {
      // Asked through the component's Ref, which turns null when its object is destroyed; the
      // fixture's raw pointer would dangle here.
      EXPECT_EQ(promo->HouseAd.Get(), nullptr);
    }
    engine.SetScene(std::make_unique<Scene>("next"));
    scene = engine.ActiveScene();
  }
}

TEST_F(PromotionTest, PercentagesThatAreNotWholeNumbersGiveZero) {
  struct Case {
    const char* text;
    int value;
  };
  // Spaces around the number and a single sign are accepted, but the whole text has to be the
  // number: "7x" gives 0, not 7. 99999999999 is beyond the int range (at most 2147483647) and
  // gives 0 instead of a wrapped value.
  for (Case c : {Case{"42", 42}, Case{" -3 ", -3}, Case{"+8", 8}, Case{"12.5", 0}, Case{"abc", 0}, Case{"", 0},
                 Case{"7x", 0}, Case{"99999999999", 0}, Case{"+-1", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePercentage(c.text), c.value);
  }
  // Values that are no strings, and missing keys, stay empty.
  MyData d;
  // A value of the wrong type doesn't fail the document, it only leaves its field empty. A JSON
  // true is therefore not the string "true", and a percentage of 5 without quotes ends as 0, like
  // the empty text above.
  ASSERT_TRUE(MyData::FromJson(R"({"IsEnabled": true, "TotalInterstitialPerc": 5, "Unknown": "x"})", d));
  EXPECT_EQ(d.IsEnabled, "");
  EXPECT_EQ(d.TotalInterstitialPerc, "");
  EXPECT_EQ(d.Id, "");
}

TEST_F(PromotionTest, ABadAnswerLeavesTheHouseAdAsTheContentSetIt) {
  struct Case {
    const char* name;
    std::function<void(PromotionTest&)> serve;
    bool interstitial;
  };
  // Outlives the loop, because the truncated case captures it by reference.
  std::string png = test::PngBytes(32, 32);
  for (const Case& c : {
           Case{"document 404", [](PromotionTest&) {}, false},
           Case{"server error", [](PromotionTest& t) { t.server.Serve("/tallowby/data.json", "{}", 500); }, false},
           Case{"not a JSON object", [](PromotionTest& t) { t.server.Serve("/tallowby/data.json", "[1, 2]"); }, true},
           Case{"not JSON at all", [](PromotionTest& t) { t.server.Serve("/tallowby/data.json", "<html>"); }, true},
           Case{"document too large",
                [](PromotionTest& t) {
                  nlohmann::json d = t.Doc("true");
                  // The padding alone is as long as the limit, so with the other keys the document
                  // is surely over it. It is still valid JSON, which leaves the size as the reason
                  // to refuse it.
                  d["Padding"] = std::string(GetJSON::kMaxDocumentBytes, ' ');
                  t.Document(d);
                },
                true},
           Case{"picture 404", [](PromotionTest& t) { t.Document(t.Doc("true")); }, false},
           Case{"truncated picture",
                [&](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  t.server.Serve("/icon.png", png.substr(0, png.size() / 2));
                },
                false},
           Case{"not a picture",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  t.server.Serve("/icon.png", "#!/bin/sh\necho hi\n");
                },
                false},
           Case{"picture too many pixels",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  // One pixel over the longest side allowed, while the picture has few pixels in
                  // all: each side has to be checked, not just the file's size.
                  t.server.Serve("/full.png", test::PngBytes(GetJSON::kMaxPictureSide + 1, 2));
                },
                true},
           Case{"picture too many bytes",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  std::string big = test::PngBytes(8, 8);
                  // Begins as a good 8 x 8 PNG and is filled with zeros to one byte over the
                  // limit, so that its length is what counts against it.
                  big.resize(GetJSON::kMaxPictureBytes + 1, '\0');
                  t.server.Serve("/full.png", big);
                },
                true},
           // Hostile pictures: each would have cost the frames seconds and the game gigabytes, or the
           // decoder its memory safety.
           Case{"progressive JPEG of 230,000 scans",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  // Decoding time grows with the number of scans, which neither the width nor the
                  // height limits.
                  t.server.Serve("/icon.png", test::ManyScanJpeg(2048, 230000));
                },
                false},
           Case{"PNG of 16 x 16 pixels inflating to 2 GiB",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  // 16 x 16 pixels of four bytes need 1,024 bytes, so the stated size gives no
                  // hint of the 2,147,483,648 to come. The cast comes first because 2 << 30
                  // doesn't fit an int.
                  t.server.Serve("/full.png", test::PngBomb(16, 16, uint64_t(2) << 30));
                },
                true},
           Case{"JPEG with an overfull Huffman table",
                [](PromotionTest& t) {
                  t.Document(t.Doc("true"));
                  t.server.Serve("/icon.png", test::HuffmanOverflowJpeg());
                },
                false},
           Case{"picture not over http",
                [](PromotionTest& t) {
                  nlohmann::json d = t.Doc("true");
                  d["IconUrl"] = "file:///etc/passwd";
                  t.Document(d);
                },
                false},
       }) {
    SCOPED_TRACE(c.name);
    c.serve(*this);
    Start(c.interstitial);
    Settle();
    // Content is neither Hidden nor Filled: after a failure the component changes nothing, so the
    // objects keep what Start gave them.
    EXPECT_EQ(promo->GetState(), GetJSON::State::Content);
    EXPECT_FALSE(ad->ActiveSelf());
    EXPECT_EQ(ad->GetComponent<ui::RawImage>()->texture, 0u);
    EXPECT_EQ(label->GetComponent<ui::Text>()->text, "from the content");
    // The message is only built when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(Log::Errors().empty()) << Log::Errors().front();
    engine.SetScene(std::make_unique<Scene>("next"));
    scene = engine.ActiveScene();
    // All cases share one server. Without this a picture served for one case would still be there
    // for a later one, and "picture 404" would no longer test a missing picture.
    server.Serve("/tallowby/data.json", "", 404);
    server.Serve("/icon.png", "", 404);
    server.Serve("/full.png", "", 404);
  }
}

TEST_F(PromotionTest, AServerThatNeverAnswersNeitherBlocksTheGameNorItsEnd) {
  test::SilentServer silent;
  settings.promotionHost = silent.Host();
  // The download's 0.5 s run out well within the 3 s that Settle allows, so the state below is
  // that of a timed-out download.
  Start(false, 0.5f);
  Settle(3);
  EXPECT_EQ(promo->GetState(), GetJSON::State::Content);
  EXPECT_FALSE(ad->ActiveSelf());

  // A scene that ends while a download still waits cancels it: the worker is gone long before the
  // download's own 30 s (and the game's end, which waits for its workers, cannot hang on it).
  engine.SetScene(std::make_unique<Scene>("next"));
  scene = engine.ActiveScene();
  Start(false, 30);
  Frames(5);
  ASSERT_EQ(net::HttpService::Of(engine).Running(), 1u);
  engine.SetScene(std::make_unique<Scene>("after"));
  // The 5 s allowed are far less than the download's 30 s, so a count of 0 can only come from the
  // cancelling, not from the timeout.
  Settle(5);
  EXPECT_EQ(net::HttpService::Of(engine).Running(), 0u);
}

TEST_F(PromotionTest, StorePagesCarryTheIdEncodedAndTheRatingIsWritten) {
  Document(Doc("true", "evil.example/steal?x=1#frag"));
  server.Serve("/icon.png", test::PngBytes(8, 8), 200, "image/png");
  Start(false);
  Settle();
  ASSERT_EQ(promo->GetState(), GetJSON::State::Filled);
  // The list of opened addresses may already hold entries, so the checks count from its present
  // length.
  size_t opened = net::OpenedUrls().size();
  promo->HouseAdClicked();
  ASSERT_EQ(net::OpenedUrls().size(), opened + 1);
  // The slash, question mark, equals sign and hash are percent-encoded, so the whole Id stays the
  // value of one query parameter and can't add a path, a parameter or a fragment.
  EXPECT_EQ(net::OpenedUrls().back(), "https://store.test/store/apps/details?id=evil.example%2Fsteal%3Fx%3D1%23frag");

  promo->FRateClicked();
  ASSERT_EQ(net::OpenedUrls().size(), opened + 2);
  EXPECT_EQ(net::OpenedUrls().back(),
            "https://store.test/store/apps/details?id=" + std::string(Application::Identifier()));
  EXPECT_EQ(Prefs().GetInt("Rated", 0), 10);
  EXPECT_FALSE(rate->ActiveSelf());

  promo->HouseAdCloseClicked();
  EXPECT_FALSE(ad->ActiveSelf());

  // Hosts from the environment win when they are only a host and a port.
  setenv("TY_STORE_HOST", "127.0.0.1:8080", 1);
  EXPECT_EQ(settings.StorePage("a b"), "https://127.0.0.1:8080/store/apps/details?id=a%20b");
  // A path and a question mark make this more than a host and a port, so the page falls back to
  // storeHost.
  setenv("TY_STORE_HOST", "evil.example/path?", 1);
  EXPECT_EQ(settings.StorePage("x"), "https://store.test/store/apps/details?id=x");
  // The environment belongs to the whole process and would reach the tests that run after this
  // one.
  unsetenv("TY_STORE_HOST");
  Log::ClearErrors();
}

TEST(HttpAddresses, OnlyHttpAndHttpsAddressesWithAHostAreFetched) {
  for (const char* ok : {"http://127.0.0.1:8080/a.png", "https://cdn.example.org/x/y.json?z=1"})
    EXPECT_TRUE(net::IsFetchableUrl(ok)) << ok;
  // Refused are other schemes, a missing host, a user name in the address, and spaces or control
  // characters anywhere in it.
  for (const char* bad : {"", "file:///etc/passwd", "ftp://host/x", "gopher://host/", "http://", "/relative/path",
                          "http://user:pw@host/x", "http://host/a b", "javascript:alert(1)", "http://host/\x01"})
    EXPECT_FALSE(net::IsFetchableUrl(bad)) << bad;
  for (const char* ok : {"promo.example.org", "127.0.0.1:8080", "localhost"}) EXPECT_TRUE(net::IsHostAndPort(ok)) << ok;
  // A port, when there is a colon, must be present and within 1 to 65535, so both 0 and 99999
  // fail.
  for (const char* bad : {"", "http://x", "host/path", "host:0", "host:99999", "host:", "a b", "user@host", ".x"})
    EXPECT_FALSE(net::IsHostAndPort(bad)) << bad;
}

}  // namespace
}  // namespace ty
