/*
 * Builds the primitive shapes as vertex and index lists and works out winding and bounds for a
 * mesh. The round shapes and the plane lay out rows of vertices and stitch neighbouring rows into
 * triangles, while the box and the quad are made of separate quads. The builders pay no attention
 * to triangle order: each ends in Finish, which flips triangles that disagree with their vertex
 * normals and then measures the bounding sphere. Correct normals are therefore what makes a new
 * shape face the right way.
 */
#include "platform/render/mesh.h"

#include <cmath>

namespace ty {

namespace {
constexpr float kPi = 3.14159265358979f;

// The corners go round the quad from a to d and are shared with no other quad, so each face keeps
// its own flat normal and a full 0 to 1 texture range.
void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  auto base = uint32_t(m.vertices.size());
  m.vertices.push_back({a, n, {0, 0}});
  m.vertices.push_back({b, n, {1, 0}});
  m.vertices.push_back({c, n, {1, 1}});
  m.vertices.push_back({d, n, {0, 1}});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// Joins ring r (first vertex `a`) to ring r+1 (first vertex `b`), each ring `n` + 1 vertices long.
void JoinRings(MeshData& m, uint32_t a, uint32_t b, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t a0 = a + uint32_t(i), a1 = a0 + 1, b0 = b + uint32_t(i), b1 = b0 + 1;
    // Two triangles per segment, so a ring of n = 24 adds 144 indices.
    m.indices.insert(m.indices.end(), {a0, b0, b1, a0, b1, a1});
  }
}

void Finish(MeshData& m) {
  m.FixWinding();
  m.ComputeBounds();
}
}  // namespace

void MeshData::ComputeBounds() {
  if (vertices.empty()) {
    boundsCenter = Vec3(0);
    boundsRadius = 0;
    return;
  }
  Vec3 lo = vertices[0].position, hi = lo;
  for (auto& v : vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  // The middle of the bounding box, which need not give the smallest sphere; the 1x1x1 box gets a
  // radius of about 0.866.
  boundsCenter = (lo + hi) * 0.5f;
  float r2 = 0;
  for (auto& v : vertices) r2 = std::max(r2, SqrMagnitude(v.position - boundsCenter));
  boundsRadius = std::sqrt(r2);
}

void MeshData::FixWinding() {
  // Seen down +Z with X right and Y up, a counter-clockwise triangle's plain cross product points
  // away from the viewer, so a front face has cross . normal < 0.
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const MeshVertex& a = vertices[indices[t]];
    const MeshVertex& b = vertices[indices[t + 1]];
    const MeshVertex& c = vertices[indices[t + 2]];
    // The sum need not be normalised, since only the sign of the dot product counts. A triangle
    // without area gives 0 and is left alone.
    Vec3 n = a.normal + b.normal + c.normal;
    if (glm::dot(glm::cross(b.position - a.position, c.position - a.position), n) > 0)
      std::swap(indices[t + 1], indices[t + 2]);
  }
}

PrimitiveMesh ParsePrimitive(std::string_view name) {
  for (MeshId i = 1; i < MeshId(PrimitiveMesh::Count); ++i)
    if (name == PrimitiveName(PrimitiveMesh(i))) return PrimitiveMesh(i);
  return PrimitiveMesh::None;
}

const char* PrimitiveName(PrimitiveMesh p) {
  switch (p) {
    case PrimitiveMesh::Box: return "Box";
    case PrimitiveMesh::Sphere: return "Sphere";
    case PrimitiveMesh::Capsule: return "Capsule";
    case PrimitiveMesh::Cylinder: return "Cylinder";
    case PrimitiveMesh::Plane: return "Plane";
    case PrimitiveMesh::Quad: return "Quad";
    default: return "";
  }
}

MeshData MakePrimitive(PrimitiveMesh p) {
  switch (p) {
    case PrimitiveMesh::Box: return MakeBox();
    case PrimitiveMesh::Sphere: return MakeSphere();
    case PrimitiveMesh::Capsule: return MakeCapsule();
    case PrimitiveMesh::Cylinder: return MakeCylinder();
    case PrimitiveMesh::Plane: return MakePlane();
    case PrimitiveMesh::Quad: return MakeQuad();
    default: return {};
  }
}

MeshData MakeBox(Vec3 size) {
  MeshData m;
  Vec3 h = size * 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.f, 1.f}) {
      Vec3 n(0);
      n[axis] = s;
      Vec3 u(0), v(0);
      // For axis 0 this gives u = Y and v = Z, whose cross product is +X; Finish thus flips the s
      // = 1 face and keeps the s = -1 face.
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      Vec3 c = n * h;
      Vec3 du = u * h, dv = v * h;
      AddQuad(m, c - du - dv, c + du - dv, c + du + dv, c - du + dv, n);
    }
  Finish(m);
  return m;
}

MeshData MakeSphere(float radius, int slices, int stacks) {
  MeshData m;
  for (int j = 0; j <= stacks; ++j) {
    // phi goes from the top pole to the bottom one. The vertices of a pole ring practically
    // coincide, which leaves one triangle of each segment there with next to no area.
    float phi = kPi * float(j) / float(stacks);
    // Runs to slices inclusive: the last vertex repeats the first position with u = 1, so the
    // texture does not run backwards over the last segment.
    for (int i = 0; i <= slices; ++i) {
      float th = 2 * kPi * float(i) / float(slices);
      Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      m.vertices.push_back({n * radius, n, {float(i) / float(slices), 1 - float(j) / float(stacks)}});
    }
  }
  for (int j = 0; j < stacks; ++j) JoinRings(m, uint32_t(j * (slices + 1)), uint32_t((j + 1) * (slices + 1)), slices);
  Finish(m);
  return m;
}

MeshData MakeCapsule(float radius, float height, int slices, int capStacks) {
  MeshData m;
  // Half the straight part: 0.5 for height 2 and radius 0.5. A height below two radii gives 0, and
  // the shape becomes a sphere.
  float half = std::max(height * 0.5f - radius, 0.f);
  int rings = 0;
  for (int cap = 0; cap < 2; ++cap)
    for (int j = 0; j <= capStacks; ++j, ++rings) {
      float phi = kPi * 0.5f * (float(cap) + float(j) / float(capStacks));
      float y0 = cap == 0 ? half : -half;
      for (int i = 0; i <= slices; ++i) {
        float th = 2 * kPi * float(i) / float(slices);
        Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
        Vec3 p = n * radius + Vec3(0, y0, 0);
        m.vertices.push_back({p, n, {float(i) / float(slices), 0.5f + p.y / std::max(height, 1e-3f)}});
      }
    }
  // Both caps have a ring at the equator, and joining those two makes the straight wall.
  for (int j = 0; j + 1 < rings; ++j)
    JoinRings(m, uint32_t(j * (slices + 1)), uint32_t((j + 1) * (slices + 1)), slices);
  Finish(m);
  return m;
}

MeshData MakeCylinder(float radius, float height, int slices) {
  MeshData m;
  float h = height * 0.5f;
  for (float y : {h, -h})
    for (int i = 0; i <= slices; ++i) {
      float th = 2 * kPi * float(i) / float(slices);
      Vec3 n(std::cos(th), 0, std::sin(th));
      m.vertices.push_back({n * radius + Vec3(0, y, 0), n, {float(i) / float(slices), y > 0 ? 1.f : 0.f}});
    }
  JoinRings(m, 0, uint32_t(slices + 1), slices);
  // The caps repeat the rim's positions with vertical normals, so that the edge is shaded sharp.
  for (float s : {1.f, -1.f}) {
    auto centre = uint32_t(m.vertices.size());
    Vec3 n(0, s, 0);
    m.vertices.push_back({Vec3(0, s * h, 0), n, {0.5f, 0.5f}});
    for (int i = 0; i <= slices; ++i) {
      float th = 2 * kPi * float(i) / float(slices);
      Vec3 d(std::cos(th), 0, std::sin(th));
      m.vertices.push_back({d * radius + Vec3(0, s * h, 0), n, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f}});
    }
    for (int i = 0; i < slices; ++i)
      m.indices.insert(m.indices.end(), {centre, centre + 1 + uint32_t(i), centre + 2 + uint32_t(i)});
  }
  Finish(m);
  return m;
}

MeshData MakePlane(float size, int divisions) {
  MeshData m;
  // At least one division, as the UVs divide by it.
  divisions = std::max(divisions, 1);
  for (int j = 0; j <= divisions; ++j)
    for (int i = 0; i <= divisions; ++i) {
      float u = float(i) / float(divisions), v = float(j) / float(divisions);
      m.vertices.push_back({Vec3((u - 0.5f) * size, 0, (v - 0.5f) * size), Vec3(0, 1, 0), {u, v}});
    }
  for (int j = 0; j < divisions; ++j)
    JoinRings(m, uint32_t(j * (divisions + 1)), uint32_t((j + 1) * (divisions + 1)), divisions);
  Finish(m);
  return m;
}

MeshData MakeQuad(float size) {
  MeshData m;
  float h = size * 0.5f;
  AddQuad(m, {-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}, {0, 0, -1});
  Finish(m);
  return m;
}

}  // namespace ty
