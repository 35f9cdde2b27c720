// gensounds: synthesises the game's sound clips into content/sounds/ (16-bit mono WAV, 44.1 kHz).
//
//   gensounds [output-dir]      (default: the content folder's sounds/)
//
// Everything is made from oscillators, noise and filters with a fixed seed, so a run gives the same
// bytes every time and the files only change when this code does. Loops are rendered a little long
// and crossfaded end-into-start so they repeat without a click.
//
// Index of this file (sections are marked "// ---- name ----"):
//   oscillators                 band-limited waves and noise
//   filters                     one-pole filters and delays
//   envelopes and finishing     hits, gates and sweeps; levels, fades and crossfaded loops
//   the clips                   every effect of the game, one function each
//   background music            the yard's and the menu's tunes; main
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef TY_CONTENT_DIR
#define TY_CONTENT_DIR "content"
#endif

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
using Buffer = std::vector<double>;

int Frames(double seconds) { return int(std::lround(seconds * kRate)); }
double At(int i) { return double(i) / kRate; }

// xorshift64*: the same stream on every platform (std distributions are not).
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  double Uniform() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return double((s_ * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
  }
  double Noise() { return Uniform() * 2 - 1; }

 private:
  uint64_t s_;
};

// ---- oscillators ------------------------------------------------------------------------------

double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// Phase accumulator, so that sweeps stay continuous; band-limited saw and square.
class Osc {
 public:
  explicit Osc(double phase = 0) : p_(phase) {}
  double Sine(double f) { return std::sin(2 * kPi * Advance(f)); }
  double Saw(double f) {
    double dt = f / kRate, p = Advance(f);
    return 2 * p - 1 - PolyBlep(p, dt);
  }
  double Square(double f) {
    double dt = f / kRate, p = Advance(f);
    double v = p < 0.5 ? 1 : -1;
    return v + PolyBlep(p, dt) - PolyBlep(std::fmod(p + 0.5, 1.0), dt);
  }
  double Triangle(double f) {
    double p = Advance(f);
    return 4 * std::fabs(p - 0.5) - 1;
  }

 private:
  double Advance(double f) {
    double p = p_;
    p_ += f / kRate;
    p_ -= std::floor(p_);
    return p;
  }
  double p_;
};

// ---- filters ----------------------------------------------------------------------------------

// RBJ biquad; coefficients may be changed every sample for sweeps.
class Biquad {
 public:
  enum Kind { Lowpass, Highpass, Bandpass };
  Biquad(Kind k, double f, double q) : kind_(k) { Set(f, q); }
  void Set(double f, double q) {
    f = std::clamp(f, 10.0, kRate * 0.45);
    double w = 2 * kPi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
    double a0 = 1 + a;
    switch (kind_) {
      case Lowpass: b0_ = (1 - c) / 2, b1_ = 1 - c, b2_ = (1 - c) / 2; break;
      case Highpass: b0_ = (1 + c) / 2, b1_ = -(1 + c), b2_ = (1 + c) / 2; break;
      case Bandpass: b0_ = a, b1_ = 0, b2_ = -a; break;
    }
    b0_ /= a0, b1_ /= a0, b2_ /= a0;
    a1_ = -2 * c / a0, a2_ = (1 - a) / a0;
  }
  double Run(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }
  double Run(double x, double f, double q) {
    Set(f, q);
    return Run(x);
  }

 private:
  Kind kind_;
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// ---- envelopes and finishing ------------------------------------------------------------------

// Linear attack, then exponential decay with time constant `tau`.
double Hit(double t, double attack, double tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

// Rises over `a`, holds, falls over `r` before `len`.
double Gate(double t, double a, double r, double len) {
  if (t < 0 || t > len) return 0;
  double g = 1;
  if (a > 0 && t < a) g = t / a;
  if (r > 0 && t > len - r) g = std::min(g, (len - t) / r);
  return g;
}

double ExpSweep(double from, double to, double t, double dur) {
  double k = std::clamp(t / dur, 0.0, 1.0);
  return from * std::pow(to / from, k);
}

void AddDelayed(Buffer& b, double delay, double gain, double lowpassHz) {
  int d = Frames(delay);
  Biquad lp(Biquad::Lowpass, lowpassHz, 0.7);
  Buffer src = b;
  for (size_t i = size_t(d); i < b.size(); ++i) b[i] += gain * lp.Run(src[i - size_t(d)]);
}

// Gentle saturation, click-free edges, and the peak brought to `peak` of full scale.
void Finish(Buffer& b, double peak, double drive = 1.0, double fadeOut = 0.01) {
  if (drive > 1.0)
    for (double& v : b) v = std::tanh(v * drive) / std::tanh(drive);
  // DC blocker (about 20 Hz): saturating a lopsided wave leaves a small offset.
  double x1 = 0, y1 = 0;
  for (double& v : b) {
    double y = v - x1 + 0.9972 * y1;
    x1 = v, y1 = y, v = y;
  }
  int in = std::min<int>(Frames(0.001), int(b.size()));
  int out = std::min<int>(Frames(fadeOut), int(b.size()));
  for (int i = 0; i < in; ++i) b[size_t(i)] *= double(i) / in;
  for (int i = 0; i < out; ++i) b[b.size() - 1 - size_t(i)] *= double(i) / out;
  double m = 0;
  for (double v : b) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (double& v : b) v *= peak / m;
}

// `render(n)` makes n frames; the clip is the first `len` seconds with the next `fade` seconds
// blended over its start (equal power), so the last frame runs straight on into the first.
Buffer Loop(double len, double fade, const std::function<Buffer(int)>& render, double peak) {
  int n = Frames(len), f = Frames(fade);
  Buffer s = render(n + f);
  Buffer out(s.begin(), s.begin() + n);
  for (int i = 0; i < f; ++i) {
    double k = double(i) / f;
    out[size_t(i)] = s[size_t(i)] * std::sin(k * kPi / 2) + s[size_t(n + i)] * std::cos(k * kPi / 2);
  }
  // Removing the mean takes out any offset without disturbing the seam.
  double mean = 0;
  for (double v : out) mean += v;
  mean /= double(out.size());
  for (double& v : out) v -= mean;
  double m = 0;
  for (double v : out) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (double& v : out) v *= peak / m;
  return out;
}

// ---- the clips --------------------------------------------------------------------------------

// A springy upward "bwoop".
Buffer Jump() {
  const double len = 0.28;
  Buffer b(size_t(Frames(len)));
  Osc sq, si;
  Biquad lp(Biquad::Lowpass, 3200, 0.8);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double f = ExpSweep(190, 780, t, 0.2);
    double v = 0.45 * sq.Square(f) + 0.55 * si.Sine(f);
    double body = t < 0.18 ? 1 - 0.35 * t / 0.18 : 0.65 * std::exp(-(t - 0.18) / 0.03);
    double env = std::min(1.0, t / 0.004) * body;
    b[i] = lp.Run(v) * env;
  }
  Finish(b, 0.7);
  return b;
}

// Shared body of the big blasts: a falling low-passed noise roar, a sub thump and a rumble tail.
struct Blast {
  double len, roarFrom, roarTo, roarTau, decay, thumpHz, thumpTau, rumble, crack, debris;
  uint64_t seed;
};

Buffer MakeBlast(const Blast& p) {
  Buffer b(size_t(Frames(p.len)));
  Rng rng(p.seed);
  Biquad roar(Biquad::Lowpass, p.roarFrom, 0.7), rum(Biquad::Lowpass, 110, 1.0);
  Biquad crack(Biquad::Highpass, 2500, 0.7), deb(Biquad::Bandpass, 1800, 1.5);
  Osc thump;
  double debrisLevel = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double n = rng.Noise();
    double fc = p.roarTo + (p.roarFrom - p.roarTo) * std::exp(-t / p.roarTau);
    double v = roar.Run(n, fc, 0.7) * Hit(t, 0.003, p.decay);
    v += p.rumble * rum.Run(rng.Noise()) * Hit(t, 0.02, p.decay * 1.8);
    v += 0.9 * thump.Sine(p.thumpHz * (0.5 + 1.5 * std::exp(-t / 0.06))) * Hit(t, 0.002, p.thumpTau);
    v += p.crack * crack.Run(rng.Noise()) * Hit(t, 0.0005, 0.006);
    // Scattered crackle of debris in the first half second.
    if (rng.Uniform() < 0.0015 * std::exp(-t / 0.25)) debrisLevel = 0.5 + 0.5 * rng.Uniform();
    debrisLevel *= 0.9985;
    v += p.debris * deb.Run(rng.Noise() * debrisLevel);
    b[i] = v;
  }
  return b;
}

Buffer Explosion() {
  Buffer b = MakeBlast({1.8, 4200, 140, 0.16, 0.42, 70, 0.35, 2.5, 0.6, 0.5, 11});
  Finish(b, 0.95, 1.8, 0.1);
  return b;
}

Buffer CannonShot() {
  Buffer b = MakeBlast({1.3, 3000, 110, 0.09, 0.28, 58, 0.22, 1.6, 1.2, 0.15, 12});
  AddDelayed(b, 0.19, 0.28, 900);  // the boom coming back off the yard
  AddDelayed(b, 0.41, 0.12, 600);
  Finish(b, 0.95, 2.0, 0.1);
  return b;
}

// A sharp crack with a short body and a slap-back echo.
Buffer RifleShot() {
  const double len = 0.6;
  Buffer b(size_t(Frames(len)));
  Rng rng(13);
  Biquad hp(Biquad::Highpass, 1600, 0.7), body(Biquad::Bandpass, 850, 0.8), tail(Biquad::Lowpass, 650, 0.7);
  Osc punch;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = 1.2 * hp.Run(rng.Noise()) * Hit(t, 0.0003, 0.011);
    v += 1.4 * body.Run(rng.Noise()) * Hit(t, 0.001, 0.05);
    v += 0.6 * punch.Sine(ExpSweep(140, 55, t, 0.08)) * Hit(t, 0.001, 0.035);
    v += 0.5 * tail.Run(rng.Noise()) * Hit(t, 0.01, 0.18);
    b[i] = v;
  }
  AddDelayed(b, 0.13, 0.25, 2000);
  Finish(b, 0.95, 2.2, 0.05);
  return b;
}

// A dull thud of something heavy landing.
Buffer Impact() {
  const double len = 0.4;
  Buffer b(size_t(Frames(len)));
  Rng rng(14);
  Biquad lp(Biquad::Lowpass, 900, 0.8), hp(Biquad::Highpass, 3000, 0.7);
  Osc o;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = o.Sine(50 + 70 * std::exp(-t / 0.04)) * Hit(t, 0.001, 0.09);
    v += 0.8 * lp.Run(rng.Noise()) * Hit(t, 0.001, 0.03);
    v += 0.3 * hp.Run(rng.Noise()) * Hit(t, 0.0002, 0.003);
    b[i] = v;
  }
  Finish(b, 0.9, 1.5, 0.05);
  return b;
}

// A rubbery "bonk".
Buffer BallHit() {
  const double len = 0.3;
  Buffer b(size_t(Frames(len)));
  Rng rng(15);
  Biquad click(Biquad::Bandpass, 2200, 1.0);
  Osc a, c;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double f = 250 + 190 * std::exp(-t / 0.03);
    double v = a.Sine(f) * Hit(t, 0.001, 0.07) + 0.3 * c.Sine(f * 2.3) * Hit(t, 0.001, 0.025);
    v += 0.6 * click.Run(rng.Noise()) * Hit(t, 0.0002, 0.004);
    b[i] = v;
  }
  Finish(b, 0.8, 1.2, 0.05);
  return b;
}

// A short UI tick.
Buffer Click() {
  const double len = 0.1;
  Buffer b(size_t(Frames(len)));
  Rng rng(16);
  Biquad hp(Biquad::Highpass, 4000, 0.7);
  Osc o, p;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = o.Sine(1900) * Hit(t, 0.0005, 0.007) + 0.4 * p.Sine(3100) * Hit(t, 0.0003, 0.003);
    v += 0.4 * hp.Run(rng.Noise()) * Hit(t, 0.0001, 0.0015);
    b[i] = v;
  }
  Finish(b, 0.55);
  return b;
}

// A bell-like partial set struck at `start`.
void AddChime(Buffer& b, double start, double f, double gain) {
  static const double kRatio[] = {1.0, 2.0, 3.01, 4.18};
  static const double kAmp[] = {1.0, 0.35, 0.15, 0.07};
  static const double kTau[] = {0.42, 0.24, 0.14, 0.07};
  int s = Frames(start);
  for (int k = 0; k < 4; ++k) {
    Osc o;
    for (size_t i = size_t(s); i < b.size(); ++i) {
      double t = At(int(i) - s);
      b[i] += gain * kAmp[k] * o.Sine(f * kRatio[k]) * Hit(t, 0.002, kTau[k]);
    }
  }
}

// Two rising chime notes.
Buffer Notification() {
  Buffer b(size_t(Frames(0.9)));
  AddChime(b, 0.0, 1046.5, 0.9);   // C6
  AddChime(b, 0.14, 1568.0, 1.0);  // G6
  Finish(b, 0.7, 1.0, 0.1);
  return b;
}

// A brassy note: saw and square through a low-pass that opens on the attack, vibrato when held.
void AddBrass(Buffer& b, double start, double dur, double f, double gain) {
  Osc saw, sq;
  Biquad lp(Biquad::Lowpass, f * 4, 0.9);
  int s = Frames(start), n = Frames(dur + 0.08);
  for (int i = 0; i < n && size_t(s + i) < b.size(); ++i) {
    double t = At(i);
    double vib = 1 + (t > 0.2 ? 0.006 * std::sin(2 * kPi * 5.5 * (t - 0.2)) : 0);
    double v = 0.7 * saw.Saw(f * vib) + 0.3 * sq.Square(f * vib);
    double bright = std::exp(-t / 0.08);
    v = lp.Run(v, f * (2.5 + 5 * bright), 0.9);
    double env = Gate(t, 0.012, 0.08, dur + 0.08) * (0.8 + 0.2 * bright);
    b[size_t(s + i)] += gain * v * env;
  }
}

// A short major arpeggio up to a held top note.
Buffer Success() {
  Buffer b(size_t(Frames(1.5)));
  const double step = 0.11;
  AddBrass(b, 0 * step, step, 523.25, 0.6);  // C5
  AddBrass(b, 1 * step, step, 659.26, 0.6);  // E5
  AddBrass(b, 2 * step, step, 783.99, 0.6);  // G5
  AddBrass(b, 3 * step, 1.0, 1046.5, 0.7);   // C6, held
  // The chord under the held note.
  AddBrass(b, 3 * step, 1.0, 523.25, 0.25);
  AddBrass(b, 3 * step, 1.0, 659.26, 0.2);
  AddBrass(b, 3 * step, 1.0, 783.99, 0.2);
  Biquad soften(Biquad::Lowpass, 5500, 0.7);
  for (double& v : b) v = soften.Run(v);
  Finish(b, 0.8, 1.3, 0.05);
  return b;
}

// A jaw-harp "boing": a twang whose pitch and tone wobble and settle.
Buffer Comic() {
  const double len = 0.9;
  Buffer b(size_t(Frames(len)));
  Osc o;
  Biquad res(Biquad::Lowpass, 800, 6);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double wob = std::exp(-t / 0.3) * std::sin(2 * kPi * 11 * t);
    double f = 155 * (1 + 0.3 * wob) * (1 + 0.5 * std::exp(-t / 0.04));
    double fc = 350 + 1500 * (0.5 + 0.5 * std::sin(2 * kPi * 11 * t + 0.6)) * std::exp(-t / 0.4);
    double v = res.Run(o.Saw(f), fc, 6);
    b[i] = v * Hit(t, 0.004, 0.32);
  }
  Finish(b, 0.75, 1.4, 0.08);
  return b;
}

// Rocket hiss: low-passed noise over a rumble, with a faint flutter.
Buffer ThrustNoise(int n, Rng& rng, double flutter) {
  Buffer b(static_cast<size_t>(n));
  Biquad lp(Biquad::Lowpass, 3600, 0.7), hp(Biquad::Highpass, 280, 0.7), rum(Biquad::Lowpass, 150, 0.9);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double hiss = hp.Run(lp.Run(rng.Noise()));
    double low = rum.Run(rng.Noise());
    b[i] = (0.8 * hiss + 1.6 * low) * (1 + flutter * std::sin(2 * kPi * 14 * t));
  }
  return b;
}

Buffer JetpackThrust() {
  return Loop(
      1.0, 0.15,
      [](int n) {
        Rng rng(17);
        int warm = Frames(0.05);  // let the filters settle before the loop begins
        Buffer b = ThrustNoise(n + warm, rng, 0.08);
        return Buffer(b.begin() + warm, b.end());
      },
      0.7);
}

// A pop, then the hiss sweeping up into full thrust.
Buffer JetpackIgnition() {
  const double len = 0.7;
  Buffer b(size_t(Frames(len)));
  Rng rng(18);
  Biquad bp(Biquad::Bandpass, 400, 1.2), rum(Biquad::Lowpass, 180, 0.9);
  Osc pop;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = 0.8 * pop.Sine(ExpSweep(160, 60, t, 0.06)) * Hit(t, 0.001, 0.04);
    double swell = std::min(1.0, t / 0.35);
    v += 1.6 * bp.Run(rng.Noise(), ExpSweep(350, 2400, t, 0.5), 1.2) * swell;
    v += 1.2 * rum.Run(rng.Noise()) * swell;
    b[i] = v;
  }
  Finish(b, 0.8, 1.2, 0.12);
  return b;
}

// The hiss choking off with a few sputters.
Buffer JetpackOff() {
  const double len = 0.6;
  Buffer b(size_t(Frames(len)));
  Rng rng(19);
  Biquad lp(Biquad::Lowpass, 3000, 0.7), rum(Biquad::Lowpass, 150, 0.9);
  double gate = 1;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    if (t > 0.08 && t < 0.4 && int(i) % Frames(0.035) == 0) gate = rng.Uniform() < 0.5 ? 0.25 : 1.0;
    double fc = 250 + 2800 * std::exp(-t / 0.14);
    double v = (lp.Run(rng.Noise(), fc, 0.8) + 1.2 * rum.Run(rng.Noise())) * Hit(t, 0.002, 0.15);
    b[i] = v * (t > 0.08 ? gate : 1.0);
  }
  Finish(b, 0.7, 1.0, 0.08);
  return b;
}

// Three blades at 12 turns a second: a buzz chopped at the 36 Hz blade rate.
Buffer PropellerLoop() {
  return Loop(
      1.0, 0.1,
      [](int n) {
        Rng rng(20);
        Buffer b(static_cast<size_t>(n));
        Osc buzz;
        Biquad lp(Biquad::Lowpass, 1300, 0.8), air(Biquad::Bandpass, 700, 0.9);
        for (size_t i = 0; i < b.size(); ++i) {
          double t = At(int(i));
          double chop = 0.3 + 0.7 * std::pow(0.5 + 0.5 * std::cos(2 * kPi * 36 * t), 3);
          double v = 0.9 * lp.Run(buzz.Saw(108)) + 1.0 * air.Run(rng.Noise());
          b[i] = v * chop;
        }
        return b;
      },
      0.7);
}

// A four-cylinder idling: harmonics of a 40 Hz firing rate with a little roughness.
Buffer CarEngineLoop() {
  return Loop(
      1.0, 0.1,
      [](int n) {
        Rng rng(21);
        Buffer b(static_cast<size_t>(n));
        Biquad lp(Biquad::Lowpass, 1400, 0.7), grit(Biquad::Lowpass, 380, 0.8);
        static const double kAmp[] = {1.0, 0.8, 0.45, 0.55, 0.25, 0.3, 0.12, 0.15, 0.06, 0.08};
        static const double kPhase[] = {0.0, 1.3, 2.1, 0.4, 2.9, 1.7, 0.9, 2.4, 0.2, 1.1};
        for (size_t i = 0; i < b.size(); ++i) {
          double t = At(int(i));
          double firing = 0.65 + 0.35 * std::pow(0.5 + 0.5 * std::cos(2 * kPi * 40 * t), 4);
          double v = 0.35 * std::sin(2 * kPi * 20 * t + 0.7);  // half order: one cylinder a touch uneven
          for (int k = 0; k < 10; ++k) v += kAmp[k] * std::sin(2 * kPi * 40 * (k + 1) * t + kPhase[k]);
          v += 2.0 * grit.Run(rng.Noise());
          b[i] = lp.Run(v * firing);
        }
        return b;
      },
      0.75);
}

// The world winding down (or back up): a detuned pair sweeping through a closing (opening) filter.
Buffer TimeSweep(double fromHz, double toHz, double len, double attack, double release, uint64_t seed) {
  Buffer b(size_t(Frames(len)));
  Rng rng(seed);
  Osc a, c, s;
  Biquad lp(Biquad::Lowpass, 3000, 1.4), air(Biquad::Bandpass, 1000, 0.8);
  double sweep = len * 0.85;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double f = ExpSweep(fromHz, toHz, t, sweep);
    double v = 0.5 * a.Saw(f) + 0.5 * c.Saw(f * 1.012) + 0.6 * s.Sine(f * 0.5);
    v = lp.Run(v, f * 6, 1.4);
    v += 0.25 * air.Run(rng.Noise(), f * 4, 1.5);
    b[i] = v * Gate(t, attack, release, len);
  }
  Finish(b, 0.75, 1.2, 0.02);
  return b;
}

// The game starts this clip at its 1-second mark: the first second is a soft rising breath heard
// only from the beginning, then the world winds down.
Buffer SlowmoStart() {
  Buffer b = TimeSweep(180, 620, 1.0, 0.7, 0.05, 21);
  for (double& v : b) v *= 0.35;
  Buffer sweep = TimeSweep(620, 65, 1.2, 0.03, 0.25, 22);
  b.insert(b.end(), sweep.begin(), sweep.end());
  return b;
}
Buffer SlowmoStop() { return TimeSweep(65, 620, 0.8, 0.12, 0.12, 23); }

// A bright two-note coin blip.
Buffer Pickup() {
  const double len = 0.3;
  Buffer b(size_t(Frames(len)));
  Osc sq, si;
  Biquad lp(Biquad::Lowpass, 6000, 0.7);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double f = t < 0.07 ? 987.77 : 1318.5;  // B5, E6
    double env = t < 0.07 ? Gate(t, 0.002, 0.005, 0.07) : Hit(t - 0.07, 0.002, 0.09);
    b[i] = lp.Run(0.6 * sq.Square(f) + 0.4 * si.Sine(f)) * env;
  }
  Finish(b, 0.6, 1.0, 0.03);
  return b;
}

// A metallic "chk-chk" of gear snapping into place.
Buffer Equip() {
  const double len = 0.4;
  Buffer b(size_t(Frames(len)));
  Rng rng(24);
  auto strike = [&](double start, double pitch, double gain) {
    Biquad r1(Biquad::Bandpass, 2500 * pitch, 12), r2(Biquad::Bandpass, 4100 * pitch, 10),
        r3(Biquad::Bandpass, 1200 * pitch, 6);
    int s = Frames(start);
    for (size_t i = size_t(s); i < b.size(); ++i) {
      double t = At(int(i) - s);
      double x = rng.Noise() * Hit(t, 0.0002, 0.003);
      b[i] += gain * (r1.Run(x) + 0.7 * r2.Run(x) + 0.8 * r3.Run(x)) * Hit(t, 0.0002, 0.05);
    }
  };
  strike(0.0, 1.0, 1.0);
  strike(0.12, 0.8, 1.2);
  Osc thud;
  for (size_t i = 0; i < b.size(); ++i) b[i] += 0.15 * thud.Sine(110) * Hit(At(int(i)), 0.001, 0.03);
  Finish(b, 0.7, 1.3, 0.05);
  return b;
}

// ---- knocks by surface -------------------------------------------------------------------------
// Three takes of each, told apart by seed and a little pitch, so that a run of knocks does not
// sound like one sample over and over.

double Take(int take) { return 1.0 + 0.07 * (take - 2); }  // 0.93, 1.0, 1.07

// Grass and earth: a soft low thump with a muffled crumble and a brush of blades.
Buffer GrassKnock(int take) {
  const double len = 0.35, p = Take(take);
  Buffer b(size_t(Frames(len)));
  Rng rng(100 + uint64_t(take));
  Biquad crumble(Biquad::Lowpass, 700 * p, 0.8), blades(Biquad::Bandpass, 3200 * p, 1.2);
  Osc thump;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = thump.Sine((55 + 60 * std::exp(-t / 0.03)) * p) * Hit(t, 0.002, 0.07);
    v += 0.9 * crumble.Run(rng.Noise()) * Hit(t, 0.003, 0.05);
    v += 0.25 * blades.Run(rng.Noise()) * Hit(t, 0.001, 0.025);
    b[i] = v;
  }
  Finish(b, 0.85, 1.4, 0.04);
  return b;
}

// Wood: a hollow knock, a few ringing modes of a plank over a short click.
Buffer WoodKnock(int take) {
  const double len = 0.4, p = Take(take);
  Buffer b(size_t(Frames(len)));
  Rng rng(110 + uint64_t(take));
  Biquad click(Biquad::Bandpass, 2400 * p, 1.5), body(Biquad::Bandpass, 520 * p, 3);
  Osc m1, m2, m3;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = 0.8 * m1.Sine(190 * p) * Hit(t, 0.001, 0.06);
    v += 0.5 * m2.Sine(455 * p) * Hit(t, 0.001, 0.035);
    v += 0.3 * m3.Sine(810 * p) * Hit(t, 0.001, 0.02);
    v += 1.1 * body.Run(rng.Noise()) * Hit(t, 0.0005, 0.03);
    v += 0.5 * click.Run(rng.Noise()) * Hit(t, 0.0002, 0.004);
    b[i] = v;
  }
  Finish(b, 0.85, 1.3, 0.04);
  return b;
}

// Stone: a hard crack, a gritty middle and a dull weight under it.
Buffer StoneKnock(int take) {
  const double len = 0.35, p = Take(take);
  Buffer b(size_t(Frames(len)));
  Rng rng(120 + uint64_t(take));
  Biquad crack(Biquad::Highpass, 3500 * p, 0.7), grit(Biquad::Bandpass, 1300 * p, 1.2);
  Osc weight;
  double gritLevel = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = 1.2 * crack.Run(rng.Noise()) * Hit(t, 0.0002, 0.006);
    // Little stones settling after the knock.
    if (rng.Uniform() < 0.004 * std::exp(-t / 0.08)) gritLevel = 0.4 + 0.6 * rng.Uniform();
    gritLevel *= 0.996;
    v += 0.9 * grit.Run(rng.Noise()) * (Hit(t, 0.001, 0.03) + 0.5 * gritLevel);
    v += 0.7 * weight.Sine((80 + 50 * std::exp(-t / 0.02)) * p) * Hit(t, 0.001, 0.05);
    b[i] = v;
  }
  Finish(b, 0.85, 1.5, 0.04);
  return b;
}

// Metal: a clang of inharmonic partials that rings on, over the strike's noise.
Buffer MetalKnock(int take) {
  const double len = 0.9, p = Take(take);
  Buffer b(size_t(Frames(len)));
  Rng rng(130 + uint64_t(take));
  Biquad strike(Biquad::Highpass, 2000, 0.7);
  const double partials[][3] = {
      {520, 1.0, 0.35}, {1347, 0.6, 0.22}, {2213, 0.45, 0.16}, {3291, 0.3, 0.1}, {4470, 0.18, 0.07}};
  Osc osc[5];
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    double v = 0.8 * strike.Run(rng.Noise()) * Hit(t, 0.0002, 0.005);
    for (int k = 0; k < 5; ++k)
      v += partials[k][1] * osc[k].Sine(partials[k][0] * p * (1 + 0.002 * k)) * Hit(t, 0.0005, partials[k][2]);
    b[i] = v * 0.6;
  }
  Finish(b, 0.75, 1.2, 0.08);
  return b;
}

// A small crowd cheering: voices on an open vowel swelling up and dying away, a hubbub of breath and
// scattered claps.
Buffer Cheer() {
  const double len = 2.4;
  Buffer b(size_t(Frames(len)));
  Rng rng(140);
  for (int voice = 0; voice < 14; ++voice) {
    double f0 = 170 + 260 * rng.Uniform(), start = 0.05 * rng.Uniform(), vib = 4.5 + 2 * rng.Uniform();
    double rise = 1.08 + 0.1 * rng.Uniform(), gain = 0.6 + 0.4 * rng.Uniform();
    Biquad f1(Biquad::Bandpass, 780, 4), f2(Biquad::Bandpass, 1250, 5), f3(Biquad::Bandpass, 2600, 6);
    Osc saw, lfo(rng.Uniform());
    for (size_t i = 0; i < b.size(); ++i) {
      double t = At(int(i)) - start;
      if (t < 0) continue;
      double f = f0 * (1 + (rise - 1) * std::min(1.0, t / 0.3)) * (1 + 0.015 * lfo.Sine(vib));
      double x = saw.Saw(f);
      double env = std::min(1.0, t / 0.18) * std::exp(-std::max(0.0, t - 0.5) / 0.7);
      b[i] += gain * env * (f1.Run(x) + 0.7 * f2.Run(x) + 0.25 * f3.Run(x));
    }
  }
  Biquad hub(Biquad::Bandpass, 1100, 0.6);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = At(int(i));
    b[i] += 0.5 * hub.Run(rng.Noise()) * std::min(1.0, t / 0.2) * std::exp(-std::max(0.0, t - 0.4) / 0.8);
  }
  Biquad clap(Biquad::Bandpass, 1800, 1.0);
  for (int c = 0; c < 22; ++c) {
    int s = Frames(0.1 + 1.6 * rng.Uniform());
    double g = 0.5 + 0.5 * rng.Uniform();
    for (int i = 0; i < Frames(0.03) && size_t(s + i) < b.size(); ++i)
      b[size_t(s + i)] += g * clap.Run(rng.Noise()) * Hit(At(i), 0.0005, 0.008);
  }
  Finish(b, 0.8, 1.3, 0.2);
  return b;
}

// ---- background music -------------------------------------------------------------------------

// A cheerful 32-second loop at 120 beats a minute: I-vi-IV-V under a square-wave lead, a soft pad,
// a plucked bass and a light kit. Everything is laid on a beat grid; whatever rings past the end is
// folded back onto the start, so the loop repeats seamlessly.
constexpr double kBeat = 0.5;  // seconds
constexpr int kBars = 16;

double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

struct Note {
  double beat, beats, midi;
};

void AddLead(Buffer& b, const Note& n, double gain) {
  Osc sq, saw;
  Biquad lp(Biquad::Lowpass, 2000, 0.8);
  double f = Midi(n.midi), len = n.beats * kBeat * 0.92;
  int s = Frames(n.beat * kBeat), total = Frames(len + 0.12);
  for (int i = 0; i < total && size_t(s + i) < b.size(); ++i) {
    double t = At(i);
    double vib = 1 + (t > 0.25 ? 0.004 * std::sin(2 * kPi * 5.2 * t) : 0);
    double v = 0.6 * sq.Square(f * vib) + 0.4 * saw.Saw(f * vib * 1.003);
    double bright = std::exp(-t / 0.12);
    v = lp.Run(v, f * (2.2 + 4 * bright), 0.8);
    double env = (t < 0.006 ? t / 0.006 : 0.65 + 0.35 * std::exp(-(t - 0.006) / 0.09));
    if (t > len) env *= std::max(0.0, 1 - (t - len) / 0.12);
    b[size_t(s + i)] += gain * v * env;
  }
}

void AddPad(Buffer& b, double beat, double beats, const std::vector<double>& chord, double gain) {
  int s = Frames(beat * kBeat), total = Frames(beats * kBeat + 0.4);
  double len = beats * kBeat;
  for (double m : chord) {
    Osc a(0.1), c(0.6);
    Biquad lp(Biquad::Lowpass, 1100, 0.7);
    double f = Midi(m);
    for (int i = 0; i < total && size_t(s + i) < b.size(); ++i) {
      double t = At(i);
      double env = Gate(t, 0.18, 0, len + 0.4) * (t > len ? std::exp(-(t - len) / 0.12) : 1);
      b[size_t(s + i)] += gain * lp.Run(0.5 * a.Saw(f * 0.997) + 0.5 * c.Saw(f * 1.004)) * env;
    }
  }
}

void AddBass(Buffer& b, double beat, double beats, double midi, double gain) {
  Osc tri, saw;
  Biquad lp(Biquad::Lowpass, 420, 0.9);
  double f = Midi(midi);
  int s = Frames(beat * kBeat), total = Frames(beats * kBeat);
  for (int i = 0; i < total && size_t(s + i) < b.size(); ++i) {
    double t = At(i);
    double v = lp.Run(0.75 * tri.Triangle(f) + 0.25 * saw.Saw(f));
    b[size_t(s + i)] += gain * v * Hit(t, 0.004, 0.28) * Gate(t, 0, 0.02, beats * kBeat);
  }
}

void AddKick(Buffer& b, double beat, double gain) {
  Osc o;
  int s = Frames(beat * kBeat), total = Frames(0.35);
  for (int i = 0; i < total && size_t(s + i) < b.size(); ++i) {
    double t = At(i);
    b[size_t(s + i)] += gain * o.Sine(45 + 85 * std::exp(-t / 0.03)) * Hit(t, 0.001, 0.11);
  }
}

void AddSnare(Buffer& b, double beat, double gain, Rng& rng) {
  Osc o;
  Biquad bp(Biquad::Bandpass, 1900, 0.8);
  int s = Frames(beat * kBeat), total = Frames(0.25);
  for (int i = 0; i < total && size_t(s + i) < b.size(); ++i) {
    double t = At(i);
    double v = 0.8 * bp.Run(rng.Noise()) * Hit(t, 0.001, 0.07) + 0.35 * o.Sine(190) * Hit(t, 0.001, 0.04);
    b[size_t(s + i)] += gain * v;
  }
}

void AddHat(Buffer& b, double beat, double gain, Rng& rng) {
  Biquad hp(Biquad::Highpass, 7500, 0.7);
  int s = Frames(beat * kBeat), total = Frames(0.08);
  for (int i = 0; i < total && size_t(s + i) < b.size(); ++i)
    b[size_t(s + i)] += gain * hp.Run(rng.Noise()) * Hit(At(i), 0.0005, 0.018);
}

Buffer Music() {
  const double loopBeats = kBars * 4;
  Buffer b(size_t(Frames(loopBeats * kBeat + 2.0)));
  // Chords by bar, the roots of the bass under them.
  const std::vector<std::vector<double>> chords = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const double roots[] = {36, 33, 29, 31};
  const Note melody[] = {
      // A: the tune, twice, the second time coming home.
      {0, 1, 76},
      {1, .5, 79},
      {1.5, .5, 76},
      {2, 1, 74},
      {3, 1, 72},  //
      {4, 1, 69},
      {5, .5, 72},
      {5.5, .5, 76},
      {6, 2, 81},  //
      {8, 1, 77},
      {9, .5, 81},
      {9.5, .5, 77},
      {10, 1, 76},
      {11, 1, 72},  //
      {12, 1, 74},
      {13, .5, 71},
      {13.5, .5, 74},
      {14, 2, 79},  //
      {16, .5, 79},
      {16.5, .5, 81},
      {17, 1, 79},
      {18, 1, 76},
      {19, 1, 72},  //
      {20, 1, 76},
      {21, 1, 72},
      {22, 1, 69},
      {23, 1, 72},  //
      {24, .5, 77},
      {24.5, .5, 76},
      {25, 1, 74},
      {26, 1, 72},
      {27, 1, 69},  //
      {28, 1, 71},
      {29, 1, 74},
      {30, 2, 67},  //
      // B: up high, then down to the start again.
      {32, 1.5, 84},
      {33.5, .5, 83},
      {34, 1, 79},
      {35, 1, 76},  //
      {36, 1.5, 81},
      {37.5, .5, 79},
      {38, 2, 76},  //
      {40, 1, 77},
      {41, 1, 81},
      {42, 1, 84},
      {43, 1, 81},  //
      {44, 2, 83},
      {46, 1, 79},
      {47, 1, 74},  //
      {48, 1, 76},
      {49, .5, 79},
      {49.5, .5, 76},
      {50, 1, 74},
      {51, 1, 72},  //
      {52, 1, 72},
      {53, 1, 76},
      {54, 2, 69},  //
      {56, 1, 69},
      {57, 1, 72},
      {58, 1, 77},
      {59, 1, 76},  //
      {60, 1, 74},
      {61, 1, 71},
      {62, 2, 67},
  };
  for (const Note& n : melody) AddLead(b, n, 0.2);
  Rng rng(31);
  for (int bar = 0; bar < kBars; ++bar) {
    double at = bar * 4.0;
    int c = bar % 4;
    AddPad(b, at, 4, chords[size_t(c)], 0.05);
    double r = roots[c];
    const Note bass[] = {{0, 1, r}, {1, .5, r}, {1.5, .5, r + 12}, {2, 1, r + 7}, {3, .5, r}, {3.5, .5, r + 12}};
    for (const Note& n : bass) AddBass(b, at + n.beat, n.beats, n.midi, 0.32);
    bool quiet = bar >= 8 && bar < 12;  // the B section's first half leaves out the snare
    AddKick(b, at, 0.55);
    AddKick(b, at + 2, 0.55);
    if (bar % 2 == 1) AddKick(b, at + 2.5, 0.35);
    if (!quiet) {
      AddSnare(b, at + 1, 0.22, rng);
      AddSnare(b, at + 3, 0.22, rng);
    }
    for (int e = 0; e < 8; ++e) AddHat(b, at + e * 0.5, e % 2 ? 0.07 : 0.04, rng);
  }
  // Fold the tail onto the start, take out any offset and level it.
  size_t n = size_t(Frames(loopBeats * kBeat));
  for (size_t i = n; i < b.size(); ++i) b[i - n] += b[i];
  b.resize(n);
  double mean = 0;
  for (double v : b) mean += v;
  mean /= double(b.size());
  double m = 0;
  for (double& v : b) m = std::max(m, std::fabs(v -= mean));
  for (double& v : b) v = std::tanh(1.2 * v / m) / std::tanh(1.2) * 0.8;
  return b;
}

bool Write(const std::filesystem::path& file, const Buffer& b) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  // Long clips (the music) go out as Ogg Vorbis, the short effects as plain 16-bit WAV.
  bool ogg = file.extension() == ".ogg";
  info.format = ogg ? SF_FORMAT_OGG | SF_FORMAT_VORBIS : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
  if (!f) {
    std::fprintf(stderr, "gensounds: cannot write %s: %s\n", file.string().c_str(), sf_strerror(nullptr));
    return false;
  }
  if (ogg) {
    double quality = 0.3;
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  std::vector<short> pcm(b.size());
  for (size_t i = 0; i < b.size(); ++i) pcm[i] = short(std::lround(std::clamp(b[i], -1.0, 1.0) * 32767));
  bool ok = sf_writef_short(f, pcm.data(), sf_count_t(pcm.size())) == sf_count_t(pcm.size());
  sf_close(f);
  if (!ok) std::fprintf(stderr, "gensounds: short write on %s\n", file.string().c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TY_CONTENT_DIR) / "sounds";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gensounds: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  struct Clip {
    const char* file;
    Buffer (*make)();
  };
  const Clip clips[] = {
      {"jump.wav", Jump},
      {"explosion.wav", Explosion},
      {"comic.wav", Comic},
      {"impact.wav", Impact},
      {"cannon_shot.wav", CannonShot},
      {"rifle_shot.wav", RifleShot},
      {"click.wav", Click},
      {"notification.wav", Notification},
      {"success.wav", Success},
      {"jetpack_ignition.wav", JetpackIgnition},
      {"jetpack_thrust.wav", JetpackThrust},
      {"jetpack_off.wav", JetpackOff},
      {"propeller_loop.wav", PropellerLoop},
      {"car_engine_loop.wav", CarEngineLoop},
      {"slowmo_start.wav", SlowmoStart},
      {"slowmo_stop.wav", SlowmoStop},
      {"ball_hit.wav", BallHit},
      {"pickup.wav", Pickup},
      {"equip.wav", Equip},
      {"impact_grass_1.wav", [] { return GrassKnock(1); }},
      {"impact_grass_2.wav", [] { return GrassKnock(2); }},
      {"impact_grass_3.wav", [] { return GrassKnock(3); }},
      {"impact_wood_1.wav", [] { return WoodKnock(1); }},
      {"impact_wood_2.wav", [] { return WoodKnock(2); }},
      {"impact_wood_3.wav", [] { return WoodKnock(3); }},
      {"impact_stone_1.wav", [] { return StoneKnock(1); }},
      {"impact_stone_2.wav", [] { return StoneKnock(2); }},
      {"impact_stone_3.wav", [] { return StoneKnock(3); }},
      {"impact_metal_1.wav", [] { return MetalKnock(1); }},
      {"impact_metal_2.wav", [] { return MetalKnock(2); }},
      {"impact_metal_3.wav", [] { return MetalKnock(3); }},
      {"cheer.wav", Cheer},
      {"music.ogg", Music},
  };
  int failed = 0;
  for (const Clip& c : clips) {
    Buffer b = c.make();
    if (!Write(dir / c.file, b)) {
      ++failed;
      continue;
    }
    std::printf("%-22s %.3f s\n", c.file, double(b.size()) / kRate);
  }
  return failed ? 1 : 0;
}
