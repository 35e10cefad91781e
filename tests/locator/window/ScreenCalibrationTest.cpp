// The locator window driven in-process on Qt's offscreen platform (one
// 800 x 600 screen): its states, modes, keys, texts and items, through the
// public slots and real key events.

#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QRadialGradient>
#include <QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/ControllerInternal.h"
#include "locator/ScreenCalibListener.h"
#include "locator/ScreenCalibration.h"
#include "tests/locator/support/LocatorTesting.h"

namespace {

using locator_test::ItemsOf;
using locator_test::SetConnected;
using locator_test::WindowItems;

const QString kWaitingText =
    "<center>Waiting for data...<br>(Press ESC to exit)</center>";
const QString kReadyText =
    "<center>Ready to begin...<br>(Press Space to begin, or ESC to "
    "exit)</center>";
const QString kCompleteText =
    "<center>Locator procedure complete. Save this result?<br>(Press Space to "
    "re-run, ESC to exit, or Enter to save and exit)</center>";
const QString kTestPresentText =
    "<center>Point at this screen to test its location data.<br>(Press ESC "
    "to exit)</center>";
const QString kTestAbsentText =
    "<center>Location data does not exist for this screen.<br>(Press ESC to "
    "exit)</center>";
const QString kNotSavedText =
    "<center>Could not save the location.<br>(Press Enter to retry, Space to "
    "re-run, or ESC to exit)</center>";

// A 100 x 100 mm screen in the z = 0 plane with its corner at the origin: a
// pointer at tip (x, y, 10) pointing along -z lands on (x / 100, y / 100).
const ScreenLocation kSquareScreen = {0, 0, 0, 100, 0, 0, 0, 100, 0};

// The window as the entry point leaves it: constructed, shown, started.
std::unique_ptr<ScreenCalibration> MakeWindow(int index, int mode) {
  auto window = std::make_unique<ScreenCalibration>(index, mode);
  window->ShowWindow();
  window->Start();
  return window;
}

void Press(ScreenCalibration& window, Qt::Key key) {
  // Keys go to the focus widget (the view) and travel up to the window, as a
  // user's would.
  QTest::keyClick(window.View(), key);
}

// One pointable aimed at the normalised point (x, y) of kSquareScreen.
void AimAt(ScreenCalibration& window, int id, double x, double y) {
  window.UpdateFingerDataSlot(1.0, id, static_cast<float>(x * 100),
                              static_cast<float>(y * 100), 10.0f, 0.0f, 0.0f,
                              -1.0f, 0.0f, 0.0f, 0.0f);
}

std::unique_ptr<ScreenCalibration> WindowInState(LocatorState state) {
  if (state == Testing) {
    auto window = MakeWindow(0, TestMode);
    SetConnected(*window, true, true);
    window->DataReceivedSlot();
    return window;
  }
  auto window = MakeWindow(0, LocateMode);
  if (state == WaitingForData) return window;
  window->DataReceivedSlot();
  if (state == ReadyToBegin) return window;
  Press(*window, Qt::Key_Space);
  if (state == Locating) return window;
  window->FinishLocating(kSquareScreen);
  return window;
}

QPointF Centre(const QGraphicsItem* item) {
  return item->sceneBoundingRect().center();
}

// Where the window centres a normalised point (x, y): left + W x, top + (1 - y) H.
QPointF Expected(const ScreenCalibration& window, double x, double y) {
  const QRect g = window.geometry();
  return QPointF(g.left() + g.width() * x, g.top() + (1 - y) * g.height());
}

QColor CentreColour(const QGraphicsEllipseItem* circle) {
  const QGradient* gradient = circle->brush().gradient();
  return gradient != nullptr ? gradient->stops().front().second : QColor();
}

QColor ExpectedColour(const ScreenCalibration& window, int id) {
  const std::array<float, 3> c = window.ColorForId(id);
  return QColor(static_cast<int>(c[0] * 255), static_cast<int>(c[1] * 255),
                static_cast<int>(c[2] * 255));
}

int VisiblePointers(const WindowItems& items) {
  return static_cast<int>(std::count_if(
      items.pointers.begin(), items.pointers.end(),
      [](const QGraphicsEllipseItem* c) { return c->isVisible(); }));
}

// What a key that must change nothing could change.
struct Snapshot {
  LocatorState state;
  std::vector<bool> visible;
  QString status;
  int targetIndex;
  std::vector<QPointF> targets;
  ScreenLocation location;

  static Snapshot Of(const ScreenCalibration& window) {
    const WindowItems items = ItemsOf(window);
    Snapshot s{window.State(), {}, items.StatusLabel()->text(),
               window.TargetIndex(), window.Targets(), window.Location()};
    s.visible = {items.status->isVisible(), items.instructions->isVisible(),
                 items.picture->isVisible(), items.pie->isVisible()};
    for (auto* c : items.pointers) s.visible.push_back(c->isVisible());
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return state == o.state && visible == o.visible && status == o.status &&
           targetIndex == o.targetIndex && targets == o.targets &&
           location == o.location;
  }
};

// In a process about to exit: prints the list stored under key once exit
// runs, so an exit test can see what the window saved.
void PrintStoredAtExit(const ScreenCalibration& window, const std::string& key) {
  static Vorn::Config* config = nullptr;
  static std::string* storedKey = nullptr;
  config = new Vorn::Config(window.Controller()->GetConfig());
  storedKey = new std::string(key);
  std::atexit([] {
    std::cerr << "stored:";
    for (double v : config->GetDoubleList(*storedKey)) std::cerr << ' ' << v;
    std::cerr << ";\n";
  });
}

const char* StateName(LocatorState state) {
  switch (state) {
    case WaitingForData: return "WaitingForData";
    case ReadyToBegin: return "ReadyToBegin";
    case Locating: return "Locating";
    case LocateComplete: return "LocateComplete";
    case Testing: return "Testing";
  }
  return "?";
}

// --- start-up ---------------------------------------------------------------

TEST(ScreenCalibrationStartUp, ShowsTheWaitingTextFullScreenWithEverythingElseHidden) {
  struct Row { int index; int mode; };
  // Unknown screen indices fall back to the primary screen; an unknown mode
  // looks like any other until the first frame.
  for (const Row row : {Row{0, LocateMode}, Row{-1, TestMode}, Row{5, 7}}) {
    SCOPED_TRACE(testing::Message() << "index " << row.index << " mode " << row.mode);
    auto window = MakeWindow(row.index, row.mode);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(window->geometry(), screen);
    EXPECT_EQ(window->View()->size(), screen.size());
    EXPECT_EQ(window->State(), WaitingForData);

    const WindowItems items = ItemsOf(*window);
    ASSERT_NE(items.status, nullptr) << "items are not stacked as expected";
    ASSERT_NE(items.pie, nullptr);
    EXPECT_EQ(items.StatusLabel()->text(), kWaitingText);
    EXPECT_TRUE(items.status->isVisible());
    EXPECT_FALSE(items.instructions->isVisible());
    EXPECT_FALSE(items.picture->isVisible());
    EXPECT_FALSE(items.pie->isVisible());
    EXPECT_EQ(VisiblePointers(items), 0);
    // 250 pixels above the middle of the screen.
    const QPointF c = Centre(items.status);
    EXPECT_NEAR(c.x(), screen.center().x(), 1.0);
    EXPECT_NEAR(c.y(), screen.top() + screen.height() / 2 - 250, 1.0);
    // Sixteen targets: the 4 x 4 grid at 1/8, 3/8, 5/8, 7/8, in some order.
    std::vector<std::pair<double, double>> targets;
    for (const QPointF& t : window->Targets()) targets.emplace_back(t.x(), t.y());
    std::sort(targets.begin(), targets.end());
    std::vector<std::pair<double, double>> grid;
    for (double x : {0.125, 0.375, 0.625, 0.875})
      for (double y : {0.125, 0.375, 0.625, 0.875}) grid.emplace_back(x, y);
    EXPECT_EQ(targets, grid);
  }
}

TEST(ScreenCalibrationStartUp, ResetModeShowsNothingAndConnectsOnce) {
  auto window = std::make_unique<ScreenCalibration>(0, ResetMode);
  // The constructor already started: the entry point's Start is the second.
  ScreenCalibListener* listener = window->Listener();
  Vorn::ControllerInternal* controller = window->Controller();
  ASSERT_NE(listener, nullptr);
  ASSERT_NE(controller, nullptr);
  window->ShowWindow();
  window->Start();
  EXPECT_EQ(window->Listener(), listener);
  EXPECT_EQ(window->Controller(), controller);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->View(), nullptr);
  EXPECT_EQ(window->Targets().size(), 16u);
  // One set of connections: one frame counts once.
  emit listener->DataReceived();
  EXPECT_EQ(window->DataCounter(), 1);
}

TEST(ScreenCalibrationStartUp, StartingTwiceKeepsOneListenerAndOneSetOfConnections) {
  auto window = MakeWindow(0, LocateMode);
  ScreenCalibListener* listener = window->Listener();
  window->Start();
  EXPECT_EQ(window->Listener(), listener);
  emit listener->DataReceived();
  EXPECT_EQ(window->DataCounter(), 1);
  EXPECT_EQ(window->State(), ReadyToBegin);
}

// --- frames and states ------------------------------------------------------

TEST(ScreenCalibrationFrames, FirstFrameInLocateModeShowsTheInstructions) {
  auto window = MakeWindow(0, LocateMode);
  window->DataReceivedSlot();
  EXPECT_EQ(window->State(), ReadyToBegin);
  const WindowItems items = ItemsOf(*window);
  EXPECT_EQ(items.StatusLabel()->text(), kReadyText);
  EXPECT_TRUE(items.instructions->isVisible());
  EXPECT_TRUE(items.picture->isVisible());
  EXPECT_EQ(VisiblePointers(items), 0);
  EXPECT_TRUE(items.InstructionsLabel()->text().startsWith("<center>Instructions</center><br>1) Point"));

  const QRect g = window->geometry();
  EXPECT_NEAR(Centre(items.instructions).x(), g.center().x(), 1.0);
  EXPECT_NEAR(Centre(items.instructions).y(), g.top() + g.height() / 2 - 100, 1.0);
  // The labels fit their texts.
  EXPECT_GE(items.status->size().width(), items.StatusLabel()->sizeHint().width());
  EXPECT_GE(items.instructions->size().width(),
            items.InstructionsLabel()->sizeHint().width());

  // The picture (1156 px) is wider than the 800 px screen: half size, 125
  // pixels below the middle.
  const QPixmap picture = items.picture->pixmap();
  ASSERT_EQ(picture.size(), QSize(1156, 413));
  EXPECT_DOUBLE_EQ(items.picture->scale(), 0.5);
  const QRectF drawn = items.picture->sceneBoundingRect();
  EXPECT_NEAR(drawn.width(), 578, 0.5);
  EXPECT_NEAR(drawn.height(), 206.5, 0.5);
  EXPECT_NEAR(drawn.center().x(), g.center().x(), 1.0);
  EXPECT_NEAR(drawn.center().y(), g.top() + g.height() / 2 + 125, 1.0);

  // Later frames change nothing visible.
  const Snapshot before = Snapshot::Of(*window);
  window->DataReceivedSlot();
  EXPECT_EQ(Snapshot::Of(*window), before);
}

TEST(ScreenCalibrationFrames, DataCounterCountsFramesUpToTwentyAndRestartsOnAnEmptyFrame) {
  auto window = MakeWindow(0, LocateMode);
  for (int i = 0; i < 25; ++i) window->DataReceivedSlot();
  EXPECT_EQ(window->DataCounter(), 20);
  window->UpdateNoDataSlot();
  EXPECT_EQ(window->DataCounter(), 0);
  window->DataReceivedSlot();
  EXPECT_EQ(window->DataCounter(), 1);
}

TEST(ScreenCalibrationFrames, AnUnknownModeNeverLeavesWaiting) {
  auto window = MakeWindow(0, 7);
  SetConnected(*window, true, true);
  for (int i = 0; i < 5; ++i) {
    window->DataReceivedSlot();
    AimAt(*window, 1, 0.5, 0.5);
  }
  window->UpdateNoDataSlot();
  EXPECT_EQ(window->State(), WaitingForData);
  EXPECT_EQ(ItemsOf(*window).StatusLabel()->text(), kWaitingText);
}

TEST(ScreenCalibrationFrames, SpaceBeginsLocatingOnTheFirstTarget) {
  auto window = WindowInState(ReadyToBegin);
  window->DataReceivedSlot();  // counter at 2
  Press(*window, Qt::Key_Space);
  EXPECT_EQ(window->State(), Locating);
  const WindowItems items = ItemsOf(*window);
  EXPECT_FALSE(items.status->isVisible());
  EXPECT_FALSE(items.instructions->isVisible());
  EXPECT_FALSE(items.picture->isVisible());
  EXPECT_TRUE(items.pie->isVisible());
  EXPECT_EQ(items.pie->spanAngle(), 0);
  EXPECT_EQ(window->TargetIndex(), 0);
  EXPECT_EQ(window->DataCounter(), 0);
  EXPECT_EQ(window->Location(), ScreenLocation({0, 0, 0, 1, 0, 0, 0, 1, 0}));

  // Circle 0, grey, marks target 0; the pie sits on it.
  EXPECT_EQ(VisiblePointers(items), 1);
  EXPECT_TRUE(items.pointers[0]->isVisible());
  const QPointF target = window->Targets()[0];
  const QPointF expected = Expected(*window, target.x(), target.y());
  EXPECT_NEAR(Centre(items.pointers[0]).x(), expected.x(), 1e-9);
  EXPECT_NEAR(Centre(items.pointers[0]).y(), expected.y(), 1e-9);
  EXPECT_EQ(CentreColour(items.pointers[0]), QColor(153, 153, 153));
  EXPECT_EQ(items.pie->pos(), items.pointers[0]->pos());

  // While locating only the first pointable of a frame is taken.
  window->DataReceivedSlot();
  AimAt(*window, 1, 0.2, 0.2);
  AimAt(*window, 2, 0.3, 0.3);
  EXPECT_EQ(window->ShownCircleCount(), 1);
  EXPECT_EQ(VisiblePointers(ItemsOf(*window)), 1);
}

// Frames that stop (the service went away) make the window say that it
// waits; the next frame puts back what it showed, unless the state changed.
TEST(ScreenCalibrationFrames, AGapInTheFramesShowsTheWaitingTextUntilTheNextFrame) {
  for (LocatorState state : {ReadyToBegin, Locating, LocateComplete, Testing}) {
    SCOPED_TRACE(StateName(state));
    auto window = WindowInState(state);
    // The watch runs from the latest frame that came through the listener.
    emit window->Listener()->DataReceived();
    if (state == LocateComplete) {
      AimAt(*window, 1, 0.5, 0.5);
      ASSERT_EQ(VisiblePointers(ItemsOf(*window)), 1);
    }
    const QString before = ItemsOf(*window).StatusLabel()->text();
    const bool visible = ItemsOf(*window).status->isVisible();
    ASSERT_FALSE(window->ShowsDataGap());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ShowsDataGap(); }, 30000));
    EXPECT_EQ(window->State(), state);
    EXPECT_EQ(ItemsOf(*window).StatusLabel()->text(), kWaitingText);
    EXPECT_TRUE(ItemsOf(*window).status->isVisible());
    // As after a frame without pointables: the dwell broken, no circles.
    EXPECT_EQ(window->DataCounter(), 0);
    EXPECT_EQ(window->Dwell().Dwelling(), false);
    if (state == LocateComplete) {
      EXPECT_EQ(VisiblePointers(ItemsOf(*window)), 0);
    }
    emit window->Listener()->DataReceived();
    EXPECT_FALSE(window->ShowsDataGap());
    EXPECT_EQ(ItemsOf(*window).StatusLabel()->text(), before);
    EXPECT_EQ(ItemsOf(*window).status->isVisible(), visible);
  }
  // Waiting for the first frame needs no second text; slots called directly
  // (no frame from the service) arm no watch.
  auto waiting = WindowInState(WaitingForData);
  auto driven = WindowInState(Locating);
  driven->DataReceivedSlot();
  QTest::qWait(ScreenCalibration::kDataGapMs + 500);
  EXPECT_FALSE(waiting->ShowsDataGap());
  EXPECT_FALSE(driven->ShowsDataGap());
  // Space during the gap: locating again, no stale text comes back.
  auto complete = WindowInState(LocateComplete);
  emit complete->Listener()->DataReceived();
  ASSERT_TRUE(QTest::qWaitFor([&] { return complete->ShowsDataGap(); }, 30000));
  Press(*complete, Qt::Key_Space);
  emit complete->Listener()->DataReceived();
  EXPECT_EQ(complete->State(), Locating);
  EXPECT_FALSE(ItemsOf(*complete).status->isVisible());
}

TEST(ScreenCalibrationFrames, FinishingShowsTheResultAndSpaceReRunsTheSameTargets) {
  auto window = WindowInState(Locating);
  const std::vector<QPointF> targets = window->Targets();
  const ScreenLocation fitted = {-200, 50, -200, 400, 0, 0, 0, 250, 0};
  window->FinishLocating(fitted);
  EXPECT_EQ(window->State(), LocateComplete);
  EXPECT_EQ(window->Location(), fitted);
  EXPECT_TRUE(window->IsLocationValid());
  WindowItems items = ItemsOf(*window);
  EXPECT_TRUE(items.status->isVisible());
  EXPECT_EQ(items.StatusLabel()->text(), kCompleteText);
  EXPECT_FALSE(items.pie->isVisible());
  // The completion text is wider than two thirds of the screen; the label
  // still shows it whole.
  EXPECT_GE(items.status->size().width(), items.StatusLabel()->sizeHint().width());

  Press(*window, Qt::Key_Space);
  EXPECT_EQ(window->State(), Locating);
  EXPECT_EQ(window->Targets(), targets);
  EXPECT_TRUE(window->IsLocationValid()) << "a re-run keeps the flag";
  items = ItemsOf(*window);
  EXPECT_TRUE(items.pie->isVisible());
  EXPECT_FALSE(items.status->isVisible());
}

// Every row of the key table whose key leaves the window as it is.
TEST(ScreenCalibrationKeys, InertKeysChangeNothing) {
  struct Row { LocatorState state; Qt::Key key; };
  const Row rows[] = {
      {WaitingForData, Qt::Key_Space}, {WaitingForData, Qt::Key_Return},
      {WaitingForData, Qt::Key_Enter}, {WaitingForData, Qt::Key_A},
      {ReadyToBegin, Qt::Key_Return},  {ReadyToBegin, Qt::Key_Enter},
      {ReadyToBegin, Qt::Key_A},       {Locating, Qt::Key_Return},
      {Locating, Qt::Key_Enter},       {Locating, Qt::Key_A},
      {LocateComplete, Qt::Key_A},     {LocateComplete, Qt::Key_Tab},
      {Testing, Qt::Key_Space},        {Testing, Qt::Key_Return},
      {Testing, Qt::Key_Enter},        {Testing, Qt::Key_A},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << StateName(row.state) << " key 0x"
                                    << std::hex << row.key);
    auto window = WindowInState(row.state);
    ASSERT_EQ(window->State(), row.state);
    const Snapshot before = Snapshot::Of(*window);
    Press(*window, row.key);
    EXPECT_EQ(Snapshot::Of(*window), before);
  }
}

TEST(ScreenCalibrationKeys, EnterWithoutASaveStaysAndSaysTheLocationWasNotSaved) {
  struct Row { const char* name; bool connected; bool loaded; };
  // Not connected; or connected before the configuration was loaded, so the
  // service cannot take the value.
  for (const Row row : {Row{"not connected", false, false},
                        Row{"configuration not loaded", true, false}}) {
    SCOPED_TRACE(row.name);
    auto window = WindowInState(LocateComplete);
    SetConnected(*window, row.connected, row.loaded);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      Press(*window, key);
      EXPECT_EQ(window->State(), LocateComplete);
      const WindowItems items = ItemsOf(*window);
      EXPECT_TRUE(items.status->isVisible());
      EXPECT_EQ(items.StatusLabel()->text(), kNotSavedText);
      EXPECT_TRUE(items.StatusLabel()->styleSheet().contains("color: red;"));
      EXPECT_GE(items.status->size().width(), items.StatusLabel()->sizeHint().width());
    }
    // Space still re-runs.
    Press(*window, Qt::Key_Space);
    EXPECT_EQ(window->State(), Locating);
  }
}

TEST(ScreenCalibrationExit, EnterSavesTheLocationAndExitsOnceTheServiceTakesIt) {
  const ScreenLocation fitted = {-150.5, 80, -210, 410, 1, 0, -1, 255, 2};
  EXPECT_EXIT(
      {
        auto window = WindowInState(LocateComplete);
        window->FinishLocating(fitted);
        SetConnected(*window, false, false);
        Press(*window, Qt::Key_Return);  // refused: stays
        SetConnected(*window, true, true);
        PrintStoredAtExit(*window, "screen_calibration0");
        Press(*window, Qt::Key_Enter);  // retried: saved
      },
      testing::ExitedWithCode(0),
      "stored: -150.5 80 -210 410 1 0 -1 255 2;");
}

TEST(ScreenCalibrationExit, EscapeExitsFromEveryState) {
  for (LocatorState state :
       {WaitingForData, ReadyToBegin, Locating, LocateComplete, Testing}) {
    SCOPED_TRACE(StateName(state));
    EXPECT_EXIT(
        {
          auto window = WindowInState(state);
          Press(*window, Qt::Key_Escape);
        },
        testing::ExitedWithCode(0), "");
  }
}

// --- reset mode -------------------------------------------------------------

TEST(ScreenCalibrationReset, WaitsForTheConnectionThenStoresTheDefaultOrZerosAndExits) {
  struct Row { int index; const char* stored; };
  for (const Row row : {Row{0, "stored: -200 50 -200 400 0 0 0 250 0;"},
                        Row{3, "stored: 0 0 0 0 0 0 0 0 0;"}}) {
    SCOPED_TRACE(testing::Message() << "screen " << row.index);
    EXPECT_EXIT(
        {
          auto window = std::make_unique<ScreenCalibration>(row.index, ResetMode);
          window->ShowWindow();
          window->Start();
          // Frames before the connection is ready: nothing is stored yet.
          for (int i = 0; i < 3; ++i) {
            window->DataReceivedSlot();
            window->UpdateNoDataSlot();
          }
          SetConnected(*window, true, true);
          PrintStoredAtExit(*window, "screen_calibration" + std::to_string(row.index));
          window->DataReceivedSlot();
        },
        testing::ExitedWithCode(0), row.stored);
  }
}

TEST(ScreenCalibrationReset, FramesBeforeTheConnectionDoNothing) {
  auto window = std::make_unique<ScreenCalibration>(0, ResetMode);
  window->Start();
  for (int i = 0; i < 3; ++i) {
    window->DataReceivedSlot();
    AimAt(*window, 1, 0.5, 0.5);
  }
  window->UpdateNoDataSlot();
  EXPECT_EQ(window->State(), WaitingForData);
  EXPECT_FALSE(window->isVisible());
}

TEST(ScreenCalibrationReset, ARefusedSaveExitsWithAFailureAndSaysWhy) {
  EXPECT_EXIT(
      {
        auto window = std::make_unique<ScreenCalibration>(0, ResetMode);
        window->Start();
        SetConnected(*window, true, false);
        window->DataReceivedSlot();
      },
      testing::ExitedWithCode(1), "location of screen 0 could not be stored");
}

// --- test mode --------------------------------------------------------------

TEST(ScreenCalibrationTestMode, ReadsTheStoredLocationOnceConnected) {
  struct Row {
    const char* name;
    int index;
    std::vector<double> stored;  // empty: nothing stored
    bool present;
  };
  const Row rows[] = {
      {"nine numbers", 0, {-200, 50, -200, 400, 0, 0, 0, 250, 0}, true},
      {"negative index key", -1, {0, 0, 0, 100, 0, 0, 0, 100, 0}, true},
      {"zero vertical edge", 2, {0, 0, 0, 100, 0, 0, 0, 0, 0}, true},
      {"eight numbers", 0, {0, 0, 0, 100, 0, 0, 0, 100}, false},
      {"ten numbers", 0, {0, 0, 0, 100, 0, 0, 0, 100, 0, 1}, false},
      {"zero horizontal edge", 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"nothing stored", 0, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = MakeWindow(row.index, TestMode);
    // The host's configuration outlives the window: an earlier row's value
    // is erased for a row that stores nothing.
    const std::string key = "screen_calibration" + std::to_string(row.index);
    if (!row.stored.empty()) {
      window->Controller()->GetConfig().SetDoubleList(key, row.stored);
    } else {
      window->Controller()->GetConfig().Erase(key);
    }
    // Frames before the configuration is ready leave the window waiting.
    for (int i = 0; i < 3; ++i) window->DataReceivedSlot();
    EXPECT_EQ(window->State(), WaitingForData);
    EXPECT_EQ(ItemsOf(*window).StatusLabel()->text(), kWaitingText);

    SetConnected(*window, true, true);
    window->DataReceivedSlot();
    EXPECT_EQ(window->State(), Testing);
    EXPECT_EQ(window->IsLocationValid(), row.present);
    EXPECT_EQ(ItemsOf(*window).StatusLabel()->text(),
              row.present ? kTestPresentText : kTestAbsentText);
    if (row.present) {
      EXPECT_EQ(window->Location(), row.stored);
    }

    // Circles only for a location that places them.
    window->DataReceivedSlot();
    AimAt(*window, 1, 0.5, 0.5);
    const bool drawable = row.present && row.stored[7] != 0;
    EXPECT_EQ(VisiblePointers(ItemsOf(*window)), drawable ? 1 : 0);
    EXPECT_EQ(window->ShownCircleCount(), row.present ? 1 : 0);
  }
}

// --- pointer circles --------------------------------------------------------

std::unique_ptr<ScreenCalibration> WindowShowingSquareScreen(LocatorState state) {
  if (state == Testing) {
    auto window = MakeWindow(0, TestMode);
    window->Controller()->GetConfig().SetDoubleList("screen_calibration0",
                                                    kSquareScreen);
    SetConnected(*window, true, true);
    window->DataReceivedSlot();
    return window;
  }
  auto window = WindowInState(LocateComplete);
  window->FinishLocating(kSquareScreen);
  return window;
}

TEST(ScreenCalibrationPointers, OneCirclePerPointableUpToTenInTheColourOfItsId) {
  for (LocatorState state : {LocateComplete, Testing}) {
    SCOPED_TRACE(StateName(state));
    auto window = WindowShowingSquareScreen(state);
    const WindowItems items = ItemsOf(*window);
    const int ids[11] = {0, -1, 1, 2, 3, 199, 200, 57, 8, 9, 10};
    window->DataReceivedSlot();
    for (int i = 0; i < 11; ++i) AimAt(*window, ids[i], 0.05 + 0.09 * i, 0.9 - 0.08 * i);
    EXPECT_EQ(window->ShownCircleCount(), 10);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(testing::Message() << "circle " << i);
      ASSERT_TRUE(items.pointers[i]->isVisible());
      const QPointF expected = Expected(*window, 0.05 + 0.09 * i, 0.9 - 0.08 * i);
      EXPECT_NEAR(Centre(items.pointers[i]).x(), expected.x(), 1e-3);
      EXPECT_NEAR(Centre(items.pointers[i]).y(), expected.y(), 1e-3);
      EXPECT_EQ(CentreColour(items.pointers[i]), ExpectedColour(*window, ids[i]));
    }
    EXPECT_EQ(CentreColour(items.pointers[0]), QColor(153, 153, 153));
    EXPECT_EQ(CentreColour(items.pointers[1]), QColor(255, 0, 0));

    // A frame without pointables hides every circle.
    window->UpdateNoDataSlot();
    EXPECT_EQ(VisiblePointers(items), 0);
    // A frame with two shows two.
    window->DataReceivedSlot();
    AimAt(*window, 4, 0.5, 0.5);
    AimAt(*window, 5, 0.25, 0.75);
    EXPECT_EQ(VisiblePointers(items), 2);
    // The next frame takes them away before drawing its own.
    window->DataReceivedSlot();
    EXPECT_EQ(VisiblePointers(items), 0);
    EXPECT_EQ(window->ShownCircleCount(), 0);
  }
}

TEST(ScreenCalibrationPointers, ARayThatMeetsTheScreenNowhereHidesItsCircleButKeepsItsPlace) {
  auto window = WindowShowingSquareScreen(LocateComplete);
  const WindowItems items = ItemsOf(*window);
  window->DataReceivedSlot();
  // Parallel to the screen plane: no intersection.
  window->UpdateFingerDataSlot(1.0, 1, 50, 50, 10, 1, 0, 0, 0, 0, 0);
  AimAt(*window, 2, 0.5, 0.5);
  EXPECT_EQ(window->ShownCircleCount(), 2);
  EXPECT_FALSE(items.pointers[0]->isVisible());
  EXPECT_TRUE(items.pointers[1]->isVisible());
  EXPECT_TRUE(std::isfinite(items.pointers[0]->pos().x()));

  // The same through the slot itself.
  items.pointers[1]->show();
  window->UpdateCircleLocation(1, 3, std::nan(""), 0.5);
  EXPECT_FALSE(items.pointers[1]->isVisible());
  window->UpdateCircleLocation(1, 3, 0.5, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(items.pointers[1]->pos().y()));
  // Indices outside the ten circles are ignored.
  window->UpdateCircleLocation(10, 3, 0.5, 0.5);
  window->UpdateCircleLocation(-1, 3, 0.5, 0.5);
}

// --- slots reached through the meta-object system ---------------------------

TEST(ScreenCalibrationSlots, PieFillingAndCircleRotation) {
  auto window = WindowInState(Locating);
  const WindowItems items = ItemsOf(*window);
  struct Row { double ratio; int span; };
  const Row rows[] = {{0.25, 1440}, {1.0, 5760}, {0.9999, 5759}, {-0.5, -2880},
                      {std::nan(""), 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}};
  for (const Row& row : rows) {
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "UpdateCalibCircleFilling",
                                          Q_ARG(double, row.ratio)));
    EXPECT_EQ(items.pie->spanAngle(), row.span) << "fill " << row.ratio;
  }
  ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "UpdateCalibCircleLocation",
                                        Q_ARG(double, 0.25), Q_ARG(double, 0.75)));
  const QPointF expected = Expected(*window, 0.25, 0.75);
  EXPECT_NEAR(items.pie->mapToScene(25, 25).x(), expected.x(), 1e-9);
  EXPECT_NEAR(items.pie->mapToScene(25, 25).y(), expected.y(), 1e-9);

  // Pointer circles turn about their own centres; the pie does not turn.
  const QPointF centre = items.pointers[0]->mapToScene(25, 25);
  for (int i = 0; i < 40; ++i) window->UpdateCirclesRotation();
  EXPECT_NEAR(items.pointers[0]->rotation(), 2.0, 1e-9);
  EXPECT_NEAR(items.pointers[9]->rotation(), 2.0, 1e-9);
  EXPECT_EQ(items.pie->rotation(), 0.0);
  EXPECT_NEAR(items.pointers[0]->mapToScene(25, 25).x(), centre.x(), 1e-9);
  EXPECT_NEAR(items.pointers[0]->mapToScene(25, 25).y(), centre.y(), 1e-9);
}

// The rotation timer fires whenever the event loop is idle, so it may run only
// while there is a circle to turn: a window that waits must leave the CPU
// alone.
TEST(ScreenCalibrationSlots, CirclesTurnOnlyWhileOneIsShown) {
  auto window = MakeWindow(0, LocateMode);
  const WindowItems items = ItemsOf(*window);
  const auto expectTurning = [&](bool turning, const char* when) {
    EXPECT_EQ(window->CirclesTurning(), turning) << when;
    EXPECT_EQ(VisiblePointers(items) > 0, turning) << when;
  };
  expectTurning(false, "waiting for data");
  window->DataReceivedSlot();
  expectTurning(false, "ready to begin");

  Press(*window, Qt::Key_Space);
  expectTurning(true, "locating: the target marker is shown");
  // The event loop turns the marker.
  const double start = items.pointers[0]->rotation();
  QTRY_VERIFY_WITH_TIMEOUT(items.pointers[0]->rotation() > start, 30000);

  window->FinishLocating(kSquareScreen);
  window->DataReceivedSlot();
  AimAt(*window, 3, 0.5, 0.5);
  AimAt(*window, 4, 0.25, 0.25);
  expectTurning(true, "complete, two pointers");
  window->DataReceivedSlot();
  expectTurning(false, "complete, a frame without pointers yet");
  AimAt(*window, 3, 0.5, 0.5);
  expectTurning(true, "complete, one pointer");
  window->UpdateNoDataSlot();
  expectTurning(false, "complete, no pointables");
  // A pointer parallel to the screen meets it nowhere and has no circle.
  window->DataReceivedSlot();
  window->UpdateFingerDataSlot(1.0, 3, 50, 50, 10, 1, 0, 0, 0, 0, 0);
  expectTurning(false, "complete, a pointer away from the screen");

  // Stopped, the timer leaves the circles still however long the loop runs.
  const double still = items.pointers[0]->rotation();
  QTest::qWait(50);
  EXPECT_EQ(items.pointers[0]->rotation(), still);

  // A test run without a stored location never shows a circle.
  auto testing = WindowInState(Testing);
  AimAt(*testing, 3, 0.5, 0.5);
  EXPECT_FALSE(testing->CirclesTurning());
}

// --- colours ----------------------------------------------------------------

TEST(ScreenCalibrationColours, IdColoursAreFixedAcrossRuns) {
  ScreenCalibration window(0, ResetMode);
  struct Row { int id; QColor colour; };
  const Row rows[] = {
      {-1, QColor(255, 0, 0)},     {-100, QColor(255, 0, 0)},
      {0, QColor(153, 153, 153)},  {200, QColor(153, 153, 153)},
      {100000, QColor(153, 153, 153)},
      {1, QColor(185, 255, 63)},   {2, QColor(63, 161, 255)},
      {3, QColor(178, 63, 255)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ExpectedColour(window, row.id), row.colour) << "id " << row.id;
  }
  // Every table entry is a saturated, bright colour.
  for (int id = 1; id < 200; ++id) {
    const std::array<float, 3> c = window.ColorForId(id);
    EXPECT_FLOAT_EQ(*std::max_element(c.begin(), c.end()), 1.0f) << id;
    EXPECT_NEAR(*std::min_element(c.begin(), c.end()), 0.25f, 1e-6) << id;
  }
}

}  // namespace
