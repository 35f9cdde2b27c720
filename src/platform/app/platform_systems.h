#pragma once
namespace ty {
class Engine;
// Adds the window, input, physics, animation, tween, UI and sound systems in frame order, and joins
// the UI's draw list to the renderer's overlay and scripted clicks to the UI.
void AddPlatformSystems(Engine& engine);
}  // namespace ty
