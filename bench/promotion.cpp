// The yard's frames while its house ad is filled from a promotion server on 127.0.0.1 that sends a
// hostile answer: a progressive JPEG of 230,000 scans, a PNG of 16 x 16 pixels whose image data
// inflates to 2 GiB, a JPEG with an overfull Huffman table, a line of text of 60,000 characters;
// and an ordinary icon to compare with. Each iteration is one frame from the yard's start on, so
// the fetch and whatever the picture costs fall inside the measured frames. Counters: the worst
// frame, the peak memory above what the loaded yard held, and whether the house ad was filled.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/net/http.h"
#include "platform/render/image.h"
#include "testkit/headless_yard.h"
#include "testkit/pictures.h"

namespace {

// The process's resident and peak resident memory in MiB (the peak can be reset).
double StatusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string IconPng() {
  ty::Image img;
  img.width = img.height = 96;
  img.rgba.assign(size_t(96) * 96 * 4, 200);
  std::filesystem::path file = std::filesystem::temp_directory_path() / "tumbleyard-bench-icon.png";
  ty::WritePng(file.string(), img);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class Answer { Icon, ManyScans, PngBomb, Huffman, LongText };

void BM_HouseAdFrames(benchmark::State& state, Answer answer) {
  ty::Log::SetQuiet(true);
  std::string picture = answer == Answer::ManyScans ? ty::test::ManyScanJpeg(2048, 230000)
                        : answer == Answer::PngBomb ? ty::test::PngBomb(16, 16, uint64_t(2) << 30)
                        : answer == Answer::Huffman ? ty::test::HuffmanOverflowJpeg()
                                                    : IconPng();
  std::string text = answer == Answer::LongText ? std::string(60000, 'W') : "Try Rocketyard!";

  httplib::Server server;
  int port = server.bind_to_any_port("127.0.0.1");
  std::string host = "127.0.0.1:" + std::to_string(port);
  nlohmann::json doc = {
      {"IsEnabled", "true"}, {"IconUrl", "http://" + host + "/icon"}, {"Id", "com.other.game"}, {"Text", text}};
  server.Get("/tallowby/data.json",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(doc.dump(), "application/json"); });
  server.Get("/icon", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(picture, "application/octet-stream");
  });
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  setenv("TY_PROMOTION_HOST", host.c_str(), 1);

  std::filesystem::path dir = std::filesystem::temp_directory_path() / "tumbleyard-bench-promotion";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  bool filled = false;
  {
    ty::Engine engine;
    ty::test::LoadYardHeadless(engine, dir);
    engine.Frame(1.0 / 60.0);  // the yard becomes the active scene
    const double base = StatusMiB("VmRSS:");
    ResetPeakMemory();
    double worst = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      engine.Frame(1.0 / 60.0);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["peak_mem_mib"] = std::max(0.0, StatusMiB("VmHWM:") - base);
    state.counters["fetches"] = ty::net::HttpService::Of(engine).started;
    filled = engine.BuildReport()["houseAd"]["state"] == "filled";
  }
  state.counters["filled"] = filled;
  unsetenv("TY_PROMOTION_HOST");
  server.stop();
  serving.join();
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_HouseAdFrames, icon, Answer::Icon)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_HouseAdFrames, many_scans_jpeg, Answer::ManyScans)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_HouseAdFrames, png_bomb, Answer::PngBomb)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_HouseAdFrames, huffman_jpeg, Answer::Huffman)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_HouseAdFrames, long_text, Answer::LongText)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
