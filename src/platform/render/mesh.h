#pragma once
// CPU-side mesh data and the built-in primitives. Kept without GL so that headless frames can count
// triangles and bound objects for culling.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace ty {

struct MeshVertex {
  Vec3 position{0};
  Vec3 normal{0, 1, 0};
  Vec2 uv{0};
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  Vec3 boundsCenter{0};
  float boundsRadius = 0;  // local bounding sphere

  int TriangleCount() const { return int(indices.size() / 3); }
  // Recomputes the bounding sphere from the vertices.
  void ComputeBounds();
  // Orders every triangle so that its front (the side its vertex normals face) is counter-clockwise
  // on screen in the game's left-handed frame.
  void FixWinding();
};

using MeshId = uint32_t;

// Built-in meshes, in game units (Y up): Box 1x1x1; Sphere diameter 1; Capsule and Cylinder
// radius 0.5, height 2 along Y; Plane 10x10 on XZ facing +Y; Quad 1x1 on XY facing -Z (the viewer).
enum class PrimitiveMesh : MeshId { None = 0, Box = 1, Sphere, Capsule, Cylinder, Plane, Quad, Count };

// "Box", "Sphere", "Capsule", "Cylinder", "Plane", "Quad"; None if unknown.
PrimitiveMesh ParsePrimitive(std::string_view name);
const char* PrimitiveName(PrimitiveMesh p);
MeshData MakePrimitive(PrimitiveMesh p);

MeshData MakeBox(Vec3 size = Vec3(1));
MeshData MakeSphere(float radius = 0.5f, int slices = 24, int stacks = 16);
MeshData MakeCapsule(float radius = 0.5f, float height = 2.f, int slices = 24, int capStacks = 8);
MeshData MakeCylinder(float radius = 0.5f, float height = 2.f, int slices = 24);
MeshData MakePlane(float size = 10.f, int divisions = 10);
MeshData MakeQuad(float size = 1.f);

}  // namespace ty
