// The character's animation clips, generated from a few lines of gait maths and key poses. Each frame
// the figure is posed and (for clips on the ground) lowered or raised so that its lowest solid just
// touches the ground: feet plant, a sitting body rests on its seat, a body lying down lies flat.
#include "clips.h"

#include <cmath>
#include <functional>

namespace gen {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kFps = 30;

float Pos(float v) { return v > 0 ? v : 0; }
float Smooth(float t) { return t * t * (3 - 2 * t); }

// Euler angles of the humanoid chain below the hips summed about X, to keep a foot level with the
// ground: the foot's own angle undoes the leg's.
float LevelFoot(Pose& p, const std::string& side, float extra = 0) {
  return -(p["Hips"].x + p[side + "UpperLeg"].x + p[side + "LowerLeg"].x) + extra;
}

struct Key {
  float t;
  Pose pose;
};

Pose Mix(const Pose& a, const Pose& b, float s) {
  Pose out;
  out.rootPos = a.rootPos + (b.rootPos - a.rootPos) * s;
  for (auto& [n, e] : a.euler) out.euler[n] = e;
  for (auto& [n, e] : b.euler) {
    Vec3 from = out.euler.count(n) ? out.euler[n] : Vec3(0);
    out.euler[n] = from + (e - from) * s;
  }
  for (auto& [n, e] : a.euler)
    if (!b.euler.count(n)) out.euler[n] = e * (1 - s);
  return out;
}

Pose FromKeys(const std::vector<Key>& keys, float t) {
  if (t <= keys.front().t) return keys.front().pose;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].t) {
      float s = (t - keys[i - 1].t) / (keys[i].t - keys[i - 1].t);
      return Mix(keys[i - 1].pose, keys[i].pose, Smooth(s));
    }
  return keys.back().pose;
}

double R3(float v) { return std::round(double(v) * 1000) / 1000; }

// Samples `pose(t)` into a clip. `ground(t)` says whether the figure rests on the ground at t (its
// root bone's height is then found); otherwise the pose's own height is kept.
ty::json MakeClip(const Figure& fig, float length, bool loop, const std::function<Pose(float)>& pose,
                  const std::function<bool(float)>& ground, float fps = kFps) {
  int frames = int(std::lround(length * fps));
  std::map<std::string, ty::json> rot;
  ty::json rootPos = ty::json::array();
  const std::string root = fig.bones.front().name;
  for (int i = 0; i <= frames; ++i) {
    float t = length * float(i) / float(frames);
    // A loop's last frame is its first again.
    Pose p = pose(loop && i == frames ? 0.f : t);
    if (ground(t)) {
      Pose probe = p;
      probe.rootPos.y = 0;
      p.rootPos.y = -LowestPoint(fig, probe);
    }
    for (const Bone& b : fig.bones) {
      Vec3 e = b.rest;
      if (auto it = p.euler.find(b.name); it != p.euler.end()) e += it->second;
      rot[b.name].push_back({R3(t), R3(e.x), R3(e.y), R3(e.z)});
    }
    rootPos.push_back({R3(t), R3(p.rootPos.x), R3(p.rootPos.y), R3(p.rootPos.z)});
  }
  ty::json curves = ty::json::array();
  for (const Bone& b : fig.bones) {
    // Bones that never leave their rest pose need no curve.
    bool moves = false;
    for (auto& k : rot[b.name])
      if (k[1] != R3(b.rest.x) || k[2] != R3(b.rest.y) || k[3] != R3(b.rest.z)) moves = true;
    ty::json c = {{"bone", b.name}};
    if (moves) c["rotation"] = rot[b.name];
    if (b.name == root) c["position"] = rootPos;
    if (moves || b.name == root) curves.push_back(c);
  }
  return {{"type", "AnimationClip"},
          {"fields", {{"length", std::round(double(length) * 1000) / 1000}, {"loop", loop}, {"curves", curves}}}};
}

auto Always = [](float) { return true; };

// ---- humanoid ---------------------------------------------------------------------------------

Pose Standing() {
  Pose p;
  p["Spine"] = {2, 0, 0};
  p["LeftUpperArm"] = {2, 0, -6};
  p["RightUpperArm"] = {2, 0, 6};
  p["LeftLowerArm"] = {-10, 0, 0};
  p["RightLowerArm"] = {-10, 0, 0};
  p["LeftUpperLeg"] = {-3, 0, -2};
  p["RightUpperLeg"] = {-3, 0, 2};
  p["LeftLowerLeg"] = {5, 0, 0};
  p["RightLowerLeg"] = {5, 0, 0};
  p["LeftFoot"] = {LevelFoot(p, "Left"), 0, 2};
  p["RightFoot"] = {LevelFoot(p, "Right"), 0, -2};
  return p;
}

Pose Idle(float t) {
  float b = std::sin(2 * kPi * t / 3.f);
  Pose p = Standing();
  p["Spine"].x += 1.2f * b;
  p["Chest"] = {1 + 1.0f * b, 0, 0};
  p["Head"] = {-2 + std::sin(2 * kPi * t / 3.f + 1.f), 3 * std::sin(2 * kPi * t / 3.f), 0};
  p["LeftUpperArm"].z -= 1.5f * b;
  p["RightUpperArm"].z += 1.5f * b;
  p.rootPos.x = 0.008f * std::sin(2 * kPi * t / 3.f);
  return p;
}

// One leg through a stride at phase `ph`: thigh swing, knee bend in the swing, foot level in stance.
void Stride(Pose& p, const std::string& s, float ph, float swing, float bias, float kneeSwing, float kneeStance) {
  float thigh = -swing * std::sin(ph) + bias;
  float knee = 4 + kneeStance * Pos(std::sin(ph)) + kneeSwing * std::pow(Pos(std::cos(ph + kPi / 4)), 2.f);
  p[s + "UpperLeg"] = {thigh, 0, s == "Left" ? -2.f : 2.f};
  p[s + "LowerLeg"] = {knee, 0, 0};
  float toeOff = 18 * Pos(-std::sin(ph)) * Pos(-std::cos(ph));
  float heel = -10 * Pos(std::sin(ph)) * Pos(std::cos(ph));
  p[s + "Foot"] = {LevelFoot(p, s, toeOff + heel), 0, 0};
}

Pose Walk(float t) {
  const float T = 0.85f;
  float ph = 2 * kPi * t / T;
  Pose p;
  p["Hips"] = {0, 6 * std::sin(ph), 2 * std::cos(2 * ph)};
  Stride(p, "Left", ph, 28, 0, 55, 10);
  Stride(p, "Right", ph + kPi, 28, 0, 55, 10);
  p["Spine"] = {4, -3 * std::sin(ph), 0};
  p["Chest"] = {1, -5 * std::sin(ph), 0};
  p["Head"] = {-3, 2 * std::sin(ph), 0};
  p["LeftUpperArm"] = {22 * std::sin(ph), 0, -7};
  p["RightUpperArm"] = {-22 * std::sin(ph), 0, 7};
  p["LeftLowerArm"] = {-15 - 12 * Pos(-std::sin(ph)), 0, 0};
  p["RightLowerArm"] = {-15 - 12 * Pos(std::sin(ph)), 0, 0};
  p.rootPos.x = 0.02f * std::sin(ph);
  return p;
}

Pose Run(float t) {
  const float T = 0.66f;
  float ph = 2 * kPi * t / T;
  Pose p;
  p["Hips"] = {6, 9 * std::sin(ph), 0};
  Stride(p, "Left", ph, 36, -8, 95, 25);
  Stride(p, "Right", ph + kPi, 36, -8, 95, 25);
  p["Spine"] = {8, -5 * std::sin(ph), 0};
  p["Chest"] = {4, -9 * std::sin(ph), 0};
  p["Head"] = {-12, 3 * std::sin(ph), 0};
  p["LeftUpperArm"] = {40 * std::sin(ph) - 5, 0, -10};
  p["RightUpperArm"] = {-40 * std::sin(ph) - 5, 0, 10};
  p["LeftLowerArm"] = {-85, 0, 0};
  p["RightLowerArm"] = {-85, 0, 0};
  // A little flight between the steps.
  p.rootPos.y = 0;
  return p;
}

Pose JumpPose(float t) {
  Pose crouch = Standing();
  crouch["Hips"] = {20, 0, 0};
  crouch["Spine"] = {18, 0, 0};
  crouch["LeftUpperLeg"] = {-70, 0, -4};
  crouch["RightUpperLeg"] = {-70, 0, 4};
  crouch["LeftLowerLeg"] = {80, 0, 0};
  crouch["RightLowerLeg"] = {80, 0, 0};
  crouch["LeftFoot"] = {LevelFoot(crouch, "Left"), 0, 0};
  crouch["RightFoot"] = {LevelFoot(crouch, "Right"), 0, 0};
  crouch["LeftUpperArm"] = {40, 0, -8};
  crouch["RightUpperArm"] = {40, 0, 8};
  Pose push;
  push["Spine"] = {-4, 0, 0};
  push["Head"] = {-10, 0, 0};
  push["LeftUpperArm"] = {-150, 0, -15};
  push["RightUpperArm"] = {-150, 0, 15};
  push["LeftLowerArm"] = {-10, 0, 0};
  push["RightLowerArm"] = {-10, 0, 0};
  push["LeftFoot"] = {35, 0, 0};
  push["RightFoot"] = {35, 0, 0};
  Pose tuck;
  tuck["Hips"] = {-5, 0, 0};
  tuck["Spine"] = {10, 0, 0};
  tuck["LeftUpperLeg"] = {-55, 0, -6};
  tuck["RightUpperLeg"] = {-35, 0, 6};
  tuck["LeftLowerLeg"] = {85, 0, 0};
  tuck["RightLowerLeg"] = {60, 0, 0};
  tuck["LeftFoot"] = {10, 0, 0};
  tuck["RightFoot"] = {10, 0, 0};
  tuck["LeftUpperArm"] = {-70, 0, -30};
  tuck["RightUpperArm"] = {-70, 0, 30};
  tuck["LeftLowerArm"] = {-40, 0, 0};
  tuck["RightLowerArm"] = {-40, 0, 0};
  Pose stand = Standing();
  // Crouch and push off on the ground; from the push on the body is in the air at standing height.
  for (Pose* q : {&push, &tuck}) q->rootPos = {0, 1.05f, 0};
  return FromKeys({{0, stand}, {0.2f, crouch}, {0.34f, push}, {0.8f, tuck}}, t);
}

Pose Fall(float t) {
  float ph = 2 * kPi * t / 1.0f;
  Pose p;
  p.rootPos = {0, 0.98f, 0};
  p["Spine"] = {-6, 0, 0};
  p["Head"] = {-12, 0, 0};
  p["LeftUpperArm"] = {-120 + 18 * std::sin(ph), 0, -45 + 10 * std::cos(ph)};
  p["RightUpperArm"] = {-120 - 18 * std::sin(ph), 0, 45 - 10 * std::cos(ph)};
  p["LeftLowerArm"] = {-30 - 10 * std::sin(ph), 0, 0};
  p["RightLowerArm"] = {-30 + 10 * std::sin(ph), 0, 0};
  p["LeftUpperLeg"] = {-30 + 16 * std::sin(ph), 0, -6};
  p["RightUpperLeg"] = {-30 - 16 * std::sin(ph), 0, 6};
  p["LeftLowerLeg"] = {45 - 12 * std::sin(ph), 0, 0};
  p["RightLowerLeg"] = {45 + 12 * std::sin(ph), 0, 0};
  p["LeftFoot"] = {15, 0, 0};
  p["RightFoot"] = {15, 0, 0};
  return p;
}

// Squatting with the feet flat under the knees: pelvis tilt, thigh and shin angles in the world.
Pose Squat(float pelvis, float thighWorld, float shinWorld, float hipsZ) {
  Pose p;
  p["Hips"] = {pelvis, 0, 0};
  for (std::string s : {"Left", "Right"}) {
    p[s + "UpperLeg"] = {thighWorld - pelvis, 0, s == "Left" ? -4.f : 4.f};
    p[s + "LowerLeg"] = {shinWorld - thighWorld, 0, 0};
    p[s + "Foot"] = {LevelFoot(p, s), 0, 0};
  }
  p.rootPos = {0, 0, hipsZ};
  return p;
}

// From lying on the back (feet towards +Z): sit up with the knees drawn in, lean over the feet, rise.
Pose StandUpFromBack(float t) {
  Pose lying;
  lying["Hips"] = {-90, 0, 0};
  lying["LeftUpperArm"] = {0, 0, -12};
  lying["RightUpperArm"] = {0, 0, 12};
  lying["LeftFoot"] = {20, 0, 0};
  lying["RightFoot"] = {20, 0, 0};
  lying.rootPos = {0, 0, -0.5f};
  Pose curl = lying;
  curl["Spine"] = {40, 0, 0};
  curl["Chest"] = {25, 0, 0};
  curl["Head"] = {25, 0, 0};
  curl["LeftUpperArm"] = {-55, 0, -10};
  curl["RightUpperArm"] = {-55, 0, 10};
  curl["LeftUpperLeg"] = {-50, 0, -5};
  curl["RightUpperLeg"] = {-50, 0, 5};
  curl["LeftLowerLeg"] = {80, 0, 0};
  curl["RightLowerLeg"] = {80, 0, 0};
  curl.rootPos = {0, 0, -0.48f};
  Pose sit = Squat(-25, -120, 10, -0.42f);
  sit["Spine"] = {15, 0, 0};
  sit["Chest"] = {10, 0, 0};
  sit["LeftUpperArm"] = {35, 0, -15};
  sit["RightUpperArm"] = {35, 0, 15};
  sit["LeftLowerArm"] = {-10, 0, 0};
  sit["RightLowerArm"] = {-10, 0, 0};
  Pose squat = Squat(35, -70, 30, -0.2f);
  squat["Spine"] = {25, 0, 0};
  squat["Chest"] = {10, 0, 0};
  squat["Head"] = {-20, 0, 0};
  squat["LeftUpperArm"] = {-70, 0, -8};
  squat["RightUpperArm"] = {-70, 0, 8};
  squat["LeftLowerArm"] = {-15, 0, 0};
  squat["RightLowerArm"] = {-15, 0, 0};
  Pose rise = Squat(10, -20, 10, -0.06f);
  rise["Spine"] = {10, 0, 0};
  rise["LeftUpperArm"] = {-20, 0, -8};
  rise["RightUpperArm"] = {-20, 0, 8};
  rise["LeftLowerArm"] = {-20, 0, 0};
  rise["RightLowerArm"] = {-20, 0, 0};
  Pose stand = Standing();
  return FromKeys({{0, lying}, {0.1f, lying}, {0.45f, curl}, {0.8f, sit}, {1.2f, squat}, {1.55f, rise}, {1.8f, stand}},
                  t);
}

// From lying face down (head towards +Z): push up on the arms, come onto hands and knees, tuck the
// feet under into a squat and rise.
Pose StandUpFromBelly(float t) {
  Pose lying;
  lying["Hips"] = {90, 0, 0};
  // Arms out to the sides flat on the ground.
  lying["LeftUpperArm"] = {0, 0, -30};
  lying["RightUpperArm"] = {0, 0, 30};
  lying["Head"] = {-20, 0, 0};
  lying["LeftFoot"] = {40, 0, 0};
  lying["RightFoot"] = {40, 0, 0};
  lying.rootPos = {0, 0, 0.3f};
  // Pushed up on straight arms, the feet still on the ground.
  Pose push = lying;
  push["Hips"] = {72, 0, 0};
  push["Spine"] = {-20, 0, 0};
  push["Chest"] = {-10, 0, 0};
  push["Head"] = {-30, 0, 0};
  push["LeftUpperArm"] = {-70, 0, -10};
  push["RightUpperArm"] = {-70, 0, 10};
  push["LeftLowerArm"] = {-10, 0, 0};
  push["RightLowerArm"] = {-10, 0, 0};
  Pose fours;
  fours["Hips"] = {80, 0, 0};
  fours["Head"] = {-25, 0, 0};
  fours["LeftUpperArm"] = {-80, 0, -5};
  fours["RightUpperArm"] = {-80, 0, 5};
  for (std::string s : {"Left", "Right"}) {
    fours[s + "UpperLeg"] = {-80, 0, s == "Left" ? -5.f : 5.f};
    fours[s + "LowerLeg"] = {90, 0, 0};
    fours[s + "Foot"] = {30, 0, 0};
  }
  fours.rootPos = {0, 0, 0.1f};
  Pose squat = Squat(40, -65, 30, -0.17f);
  squat["Spine"] = {20, 0, 0};
  squat["Chest"] = {10, 0, 0};
  squat["Head"] = {-20, 0, 0};
  squat["LeftUpperArm"] = {-60, 0, -8};
  squat["RightUpperArm"] = {-60, 0, 8};
  squat["LeftLowerArm"] = {-15, 0, 0};
  squat["RightLowerArm"] = {-15, 0, 0};
  Pose rise = Squat(10, -20, 10, -0.06f);
  rise["Spine"] = {10, 0, 0};
  rise["LeftUpperArm"] = {-20, 0, -8};
  rise["RightUpperArm"] = {-20, 0, 8};
  Pose stand = Standing();
  return FromKeys(
      {{0, lying}, {0.1f, lying}, {0.45f, push}, {0.85f, fours}, {1.25f, squat}, {1.55f, rise}, {1.8f, stand}}, t);
}

// ---- four-legged mounts --------------------------------------------------------------------

void MountLeg(Pose& p, const std::string& leg, bool front, float ph, float swing) {
  float upper = -swing * std::sin(ph);
  float lift = std::pow(Pos(std::cos(ph + kPi / 4)), 2.f);
  // Front knees fold backwards, hind hocks forwards.
  float lower = front ? 4 + 45 * lift : -(4 + 35 * lift);
  p[leg + "UpperLeg"] = {upper, 0, 0};
  p[leg + "LowerLeg"] = {lower, 0, 0};
  p[leg + "Hoof"] = {-(upper + lower) + 15 * lift, 0, 0};
}

const char* const kFourLegs[] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};

// Breathing, a swishing tail and a head that looks about; `weight` slows and damps it for big beasts.
Pose FourLegIdle(float t, float weight) {
  float ph = 2 * kPi * t / 3.f;
  Pose p;
  p["Body"] = {0.8f * std::sin(ph) / weight, 0, 0};
  p["Neck"] = {3 * std::sin(ph) / weight, 4 * std::sin(ph * 0.5f), 0};
  p["Head"] = {-4 * std::sin(ph + 0.5f), 0, 0};
  p["Tail"] = {0, 0, 14 * std::sin(ph * 2)};
  for (std::string leg : kFourLegs) MountLeg(p, leg, leg.rfind("Front", 0) == 0, kPi / 2, 0);  // legs straight
  return p;
}

// A four-beat walk: hind left, fore left, hind right, fore right, a quarter cycle apart.
Pose FourLegWalk(float t, float period, float swing, float sway) {
  float ph = 2 * kPi * t / period;
  Pose p;
  p["Body"] = {1.5f * std::sin(2 * ph), 0, sway * std::sin(ph)};
  p["Neck"] = {4 * std::sin(2 * ph + 0.6f), 0, 0};
  p["Head"] = {-3 * std::sin(2 * ph + 0.6f), 0, 0};
  p["Tail"] = {5 * std::sin(2 * ph), 0, 10 * std::sin(ph)};
  MountLeg(p, "RearLeft", false, ph, swing);
  MountLeg(p, "FrontLeft", true, ph - kPi / 2, swing);
  MountLeg(p, "RearRight", false, ph - kPi, swing);
  MountLeg(p, "FrontRight", true, ph - 3 * kPi / 2, swing);
  return p;
}

// ---- the bird ---------------------------------------------------------------------------------

// A bird's leg: the thigh forward of the hip, the shin back from the knee, the toes level.
void BirdLeg(Pose& p, const std::string& s, float thigh, float shin, float toes = 0) {
  p[s + "UpperLeg"] = {thigh, 0, 0};
  p[s + "LowerLeg"] = {shin, 0, 0};
  p[s + "Foot"] = {-(thigh + shin) + toes, 0, 0};
}

Pose BirdIdle(float t) {
  float ph = 2 * kPi * t / 2.5f;
  Pose p;
  p["Body"] = {-3 + 1.0f * std::sin(ph), 0, 0};
  // The head bobs and looks about on its long neck.
  p["Neck"] = {4 * std::sin(ph), 8 * std::sin(ph * 0.5f), 0};
  p["Head"] = {-4 * std::sin(ph + 0.7f), 0, 0};
  p["Tail"] = {4 * std::sin(ph * 2), 0, 0};
  p["LeftWing"] = {0, 0, -2 * std::sin(ph)};
  p["RightWing"] = {0, 0, 2 * std::sin(ph)};
  for (std::string s : {"Left", "Right"}) BirdLeg(p, s, -28, 58 + 2 * std::sin(ph));
  return p;
}

Pose BirdWalk(float t) {
  const float T = 0.8f;
  float ph = 2 * kPi * t / T;
  Pose p;
  p["Body"] = {-6 + 2 * std::sin(2 * ph), 0, 3 * std::sin(ph)};
  // The neck swings forward with each step.
  p["Neck"] = {8 + 6 * std::sin(2 * ph + 0.8f), 0, 0};
  p["Head"] = {-6 * std::sin(2 * ph + 0.8f), 0, 0};
  p["Tail"] = {6 * std::sin(2 * ph), 0, 0};
  p["LeftWing"] = {0, 0, -4 * std::sin(ph)};
  p["RightWing"] = {0, 0, -4 * std::sin(ph)};
  for (int side = 0; side < 2; ++side) {
    float q = ph + side * kPi;
    float swing = std::sin(q);
    float lift = std::pow(Pos(std::cos(q + kPi / 4)), 2.f);
    BirdLeg(p, side == 0 ? "Left" : "Right", -28 - 26 * swing - 20 * lift, 58 + 45 * lift, 20 * lift);
  }
  return p;
}

}  // namespace

std::vector<ClipFile> Clips() {
  Figure h = Humanoid(), horse = Horse(), bird = Ostrich(), rhino = Rhino();
  std::vector<ClipFile> out;
  out.push_back({"animations/idle.json", MakeClip(h, 3.0f, true, Idle, Always, 10)});
  out.push_back({"animations/walk.json", MakeClip(h, 0.85f, true, Walk, Always)});
  out.push_back({"animations/run.json", MakeClip(h, 0.66f, true, Run, Always)});
  out.push_back({"animations/jump.json", MakeClip(h, 0.8f, false, JumpPose, [](float t) { return t <= 0.34f; })});
  out.push_back({"animations/fall.json", MakeClip(h, 1.0f, true, Fall, [](float) { return false; })});
  out.push_back({"animations/standup_from_back.json", MakeClip(h, 1.8f, false, StandUpFromBack, Always)});
  out.push_back({"animations/standup_from_belly.json", MakeClip(h, 1.8f, false, StandUpFromBelly, Always)});
  out.push_back(
      {"animations/horse_idle.json", MakeClip(
                                         horse, 3.0f, true, [](float t) { return FourLegIdle(t, 1); }, Always, 10)});
  out.push_back({"animations/horse_walk.json",
                 MakeClip(
                     horse, 1.1f, true, [](float t) { return FourLegWalk(t, 1.1f, 22, 1.5f); }, Always)});
  out.push_back({"animations/ostrich_idle.json", MakeClip(bird, 2.5f, true, BirdIdle, Always, 10)});
  out.push_back({"animations/ostrich_walk.json", MakeClip(bird, 0.8f, true, BirdWalk, Always)});
  out.push_back(
      {"animations/rhino_idle.json", MakeClip(
                                         rhino, 3.0f, true, [](float t) { return FourLegIdle(t, 2); }, Always, 10)});
  out.push_back({"animations/rhino_walk.json",
                 MakeClip(
                     rhino, 1.0f, true, [](float t) { return FourLegWalk(t, 1.0f, 24, 3.f); }, Always)});
  return out;
}

}  // namespace gen
