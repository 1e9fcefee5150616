#include "ui_fixture.h"

using namespace uitest;

namespace {

// Screen points of the two buttons below (canvas at 1080 x 1920, scale 1).
const Vec2 kLeft(340, 960), kRight(740, 960), kEmpty(540, 300);

struct Clicks {
  int left = 0, right = 0;
};

}  // namespace

struct ClickTest : UiFixture {
  Button* left = nullptr;
  Button* right = nullptr;
  Clicks clicks;
  void SetUp() override {
    UiFixture::SetUp();
    left = boxWith<Button>("Left", Vec2(-200, 0), Vec2(300, 150));
    right = boxWith<Button>("Right", Vec2(200, 0), Vec2(300, 150));
    left->onClick.addListener([this] { ++clicks.left; });
    right->onClick.addListener([this] { ++clicks.right; });
  }
};

TEST_F(ClickTest, AClickNeedsPressAndReleaseOnTheSameButton) {
  tap(kLeft);
  EXPECT_EQ(clicks.left, 1);

  down(kLeft);
  up(kRight);  // slid over to the other button
  EXPECT_EQ(clicks.left, 1);
  EXPECT_EQ(clicks.right, 0);

  down(kLeft);
  move(kEmpty);
  up(kEmpty);  // slid off
  EXPECT_EQ(clicks.left, 1);

  down(kLeft);
  move(kEmpty);
  move(kLeft + Vec2(20, 0));
  up(kLeft + Vec2(20, 0));  // off and back on again still counts
  EXPECT_EQ(clicks.left, 2);

  down(kEmpty);
  up(kLeft);  // released on a button it did not press
  EXPECT_EQ(clicks.left, 2);
}

TEST_F(ClickTest, ALabelOnTheButtonPassesTheClickToIt) {
  GameObject* caption = createUiObject("Caption", left->transform());
  rectOf(caption)->stretch();
  caption->add<Label>()->raycastTarget = true;
  tap(kLeft);
  EXPECT_EQ(clicks.left, 1);
}

TEST_F(ClickTest, DisabledButtonsAndGroupsStopClicks) {
  left->setInteractable(false);
  tap(kLeft);
  EXPECT_EQ(clicks.left, 0);
  left->setInteractable(true);

  // A group that is not interactable disables the buttons under it.
  auto* group = left->gameObject()->add<CanvasGroup>();
  group->interactable = false;
  tap(kLeft);
  EXPECT_EQ(clicks.left, 0);
  group->interactable = true;

  // A group that lets raycasts through makes its button unreachable.
  group->blocksRaycasts = false;
  tap(kLeft);
  EXPECT_EQ(clicks.left, 0);
  EXPECT_FALSE(eventSystem().raycast(kLeft));
  group->blocksRaycasts = true;

  // A panel drawn over the button takes the press.
  Image* cover = box("Cover", Vec2(0), Vec2(1080, 400));
  tap(kLeft);
  EXPECT_EQ(clicks.left, 0);
  cover->raycastTarget = false;  // a decoration that ignores the pointer
  tap(kLeft);
  EXPECT_EQ(clicks.left, 1);
}

TEST_F(ClickTest, PressTintsAndScalesTheButtonUntilRelease) {
  Graphic* g = left->targetGraphic.get();
  ASSERT_TRUE(g);
  down(kLeft);
  EXPECT_TRUE(left->isPressed());
  EXPECT_EQ(g->tint(), left->pressedColor);
  up(kLeft);
  EXPECT_FALSE(left->isPressed());
  EXPECT_EQ(g->tint(), left->normalColor);
  left->setInteractable(false);
  EXPECT_EQ(g->tint(), left->disabledColor);
}

TEST_F(ClickTest, ListenerOfADestroyedOwnerIsDropped) {
  GameObject* owner = GameObject::create("Owner");
  int calls = 0;
  left->onClick.addListener(owner, [&] { ++calls; });
  tap(kLeft);
  EXPECT_EQ(calls, 1);
  destroyImmediate(owner);
  tap(kLeft);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(clicks.left, 2);
}

TEST_F(ClickTest, PointerOverUiFollowsThePointer) {
  EXPECT_FALSE(isPointerOverUi());  // no pointer at all
  down(kLeft);
  EXPECT_TRUE(isPointerOverUi());
  EXPECT_TRUE(isPointerOverUi(0));
  EXPECT_FALSE(isPointerOverUi(3));
  move(kEmpty);
  EXPECT_FALSE(isPointerOverUi());
  up(kEmpty);
  rt.frame(1.0 / 60);
  EXPECT_FALSE(isPointerOverUi());
  // A second finger over a button while the first is on empty screen.
  input::queue({input::Event::Kind::TouchDown, 0, kEmpty, 0});
  input::queue({input::Event::Kind::TouchDown, 1, kRight, 0});
  rt.frame(1.0 / 60);
  EXPECT_FALSE(isPointerOverUi(0));
  EXPECT_TRUE(isPointerOverUi(1));
  EXPECT_TRUE(isPointerOverUi());
}

TEST_F(ClickTest, PointerOverControlSeesButtonsButNotPanels) {
  Image* panel = box("Panel", Vec2(0, -660), Vec2(1080, 200));  // a raycast target, not a control
  const Vec2 kPanel = kEmpty;
  down(kPanel);
  ASSERT_EQ(eventSystem().raycast(kPanel), panel);
  EXPECT_TRUE(isPointerOverUi());
  EXPECT_FALSE(isPointerOverControl());
  up(kPanel);
  down(kLeft);
  EXPECT_TRUE(isPointerOverControl());
  up(kLeft);
  left->setInteractable(false);  // a greyed button is still the UI's
  down(kLeft);
  EXPECT_TRUE(isPointerOverControl());
  up(kLeft);
  rt.frame(1.0 / 60);
  EXPECT_FALSE(isPointerOverControl());
}

namespace {

// A component that logs the handler calls it receives.
class Pad final : public Component, public PointerDownHandler, public PointerUpHandler, public DragHandler {
 public:
  std::vector<std::string> log;
  Vec2 dragged{0};
  void onPointerDown(const PointerEvent&) override { log.push_back("down"); }
  void onPointerUp(const PointerEvent&) override { log.push_back("up"); }
  void onBeginDrag(const PointerEvent&) override { log.push_back("begin"); }
  void onDrag(const PointerEvent& e) override { dragged += e.delta; }
  void onEndDrag(const PointerEvent&) override { log.push_back("end"); }
};

}  // namespace

TEST_F(ClickTest, HandlersGetDownUpAndDragOnTheTopmostTarget) {
  Pad* pad = boxWith<Pad>("Pad", Vec2(0, -500), Vec2(600, 300));
  Vec2 start(540, 460);
  down(start);
  move(start + Vec2(4, 0));  // under the threshold: no drag yet
  move(start + Vec2(60, 0));
  move(start + Vec2(500, 0));  // leaving the pad keeps the drag going
  up(start + Vec2(500, 0));
  EXPECT_EQ(pad->log, (std::vector<std::string>{"down", "begin", "up", "end"}));
  EXPECT_NEAR(pad->dragged.x, 496, 0.01f);  // the moves after the drag began
}
