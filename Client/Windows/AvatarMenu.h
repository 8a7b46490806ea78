#pragma once
// The avatar window, the glass panel "Avatar" that the game server asks for when the player has
// no character yet: the avatars of the game's content in a list, "Previous" and "Next" through
// them, each one's model turning in a preview, and "Select", which asks the server to create
// the player with the chosen avatar. Without avatars its buttons and list do nothing.
//
// One global instance (gAvatarMenu), created at start-up; its panel exists from the server's
// question until the player is in the game. The chosen index survives between openings.
// Main thread only.

#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/GuiBase.h"
#include "Client/Gui/ListBox.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TextObject.h"
#include "Shared/Foundation/Matrix.h"
#include "Shared/Model/Deformer.h"

#include <array>
#include <cstdint>
#include <memory>

struct GlassPanel;

class AvatarMenu : public GuiBase
{
public:
  static constexpr int kPanelId = 1;
  static constexpr const char* kPanelName = "Avatar";
  static constexpr const char* kPreviewAnimation = "Idle";

  // How the preview shows its model: a perspective of its own, the model turned to face the
  // viewer and tilted, lit by grey ambient light and one white directional light.
  struct PreviewView
  {
    Matrix mProjection;
    Matrix mView;
    Matrix mWorld;
    Fpt3 mLightDirection;
    float mAmbient = 0.2f;
  };

  AvatarMenu();
  ~AvatarMenu() override;

  // Registers and shows the "Avatar" panel, shows the chosen avatar and lists every avatar.
  void Open();
  // The "Avatar" panel goes from the glass.
  void Close();
  void OnGlassShow(GlassPanel& panel);
  void OnGlassHide(GlassPanel& panel);
  // "Previous", "Next" and "Select".
  void OnSelect(Button& button);
  void OnListSelect(ListBox& list);
  // The chosen avatar's model in the preview, playing "Idle".
  void ShowAvatar();
  // After the GUI each frame: the preview, while the window is shown.
  void RenderPreview(float aspect);

  // The borders, the title, then the children (the list first).
  void Render() override;
  // While shown: the preview's animation, then the children.
  void Update(double dt) override;

  static PreviewView MakePreviewView(float aspect);

  std::array<Border, 3> mBorders;
  TextObject mTitle;
  ListBox mAvatars;
  TextBox mWelcome;
  Button mPrevious;
  Button mNext;
  Button mSelect;
  std::unique_ptr<Deformer> mPreview;
  int32_t mIndex = 0;
  bool mVisible = false;
  GlassPanel* mPanel = nullptr;

private:
  // Steps the index by one either way, wrapping, and shows that avatar.
  void Step(int step);
  static int32_t AvatarCount();
};

// The avatar window; null before start-up creates it and after shutdown.
extern AvatarMenu* gAvatarMenu;
