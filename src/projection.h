// The window's size and the start view's projection, which init_SDL_Screen
// and init_SDL_proj_mod set and the room tool places models for.
#pragma once

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// Formed in single precision, as the window's ratio always was.
constexpr float kWindowAspect = static_cast<float>(kWindowWidth) / static_cast<float>(kWindowHeight);
constexpr double kFieldOfViewDegrees = 40.0;  // vertical
constexpr double kNearPlane = 0.5;            // room units ahead of the eye
constexpr double kFarPlane = 500.0;
