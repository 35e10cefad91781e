#include "tests/locator/support/LocatorTesting.h"

#include <QDir>
#include <QGraphicsEllipseItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "client/ControllerInternal.h"
#include "client/internal/ControllerImplementation.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/link/ResourceClient.h"
#include "locator/ScreenCalibration.h"
#include "tests/client/support/ServiceFixture.h"

namespace locator_test {

QLabel* WindowItems::StatusLabel() const {
  // Null when the proxy is missing or its widget is not a QLabel, since qobject_cast gives null on
  // a type mismatch.
  return status != nullptr ? qobject_cast<QLabel*>(status->widget()) : nullptr;
}

QLabel* WindowItems::InstructionsLabel() const {
  return instructions != nullptr ? qobject_cast<QLabel*>(instructions->widget())
                                 : nullptr;
}

WindowItems ItemsOf(const ScreenCalibration& window) {
  WindowItems items;
  if (window.View() == nullptr || window.View()->scene() == nullptr) return items;
  const QList<QGraphicsItem*> stack =
      window.View()->scene()->items(Qt::AscendingOrder);
  // Exactly 3 + 10 + 1 items are expected, bottom first. Any other count, or an item of another
  // type (qgraphicsitem_cast then gives null), leaves members null.
  if (stack.size() != 14) return items;
  items.status = qgraphicsitem_cast<QGraphicsProxyWidget*>(stack[0]);
  items.instructions = qgraphicsitem_cast<QGraphicsProxyWidget*>(stack[1]);
  items.picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(stack[2]);
  for (int i = 0; i < 10; ++i) {
    items.pointers[i] = qgraphicsitem_cast<QGraphicsEllipseItem*>(stack[3 + i]);
  }
  items.pie = qgraphicsitem_cast<QGraphicsEllipseItem*>(stack[13]);
  return items;
}

namespace {

Vorn::Tools::TrackingStandin* service = nullptr;

// One device whose kind SetConnected picks from its connected flag.
Vorn::Message::DeviceList OneDevice(int kind) {
  Vorn::Message::DeviceList devices;
  Vorn::Message::Device* device = devices.add_devices();
  device->set_id(1);
  device->set_text("WINDOW-TEST-DEVICE");
  device->set_kind(static_cast<Vorn::Message::Device::DeviceKind>(kind));
  return devices;
}

}  // namespace

void StartTrackingService() {
  // A second call returns here, so the process keeps one service.
  if (service != nullptr) return;
  // Never destroyed: exit paths of the window end the process with it
  // running.
  service = new Vorn::Tools::TrackingStandin(VornTest::StandinOptions(0.0));
  if (!service->Start()) {
    std::cerr << "the stand-in tracking service did not start\n";
    std::abort();
  }
  service->SetDevices(Vorn::Message::DeviceList());
  ::ResourceClient::SetCommandPortForTesting(service->CommandPort());
}

void SetConnected(ScreenCalibration& window, bool connected, bool loaded) {
  // ASSERT in a void function returns at once, so nothing below runs without the service.
  ASSERT_NE(service, nullptr) << "StartTrackingService was not called";
  Vorn::ControllerInternal* controller = window.Controller();
  ASSERT_NE(controller, nullptr);
  // The probe hears the session come (at once when it is there) and the
  // device come and go.
  VornTest::RecordingListener probe;
  controller->AddListener(probe);
  const bool session = probe.WaitForCount("OnServiceConnected", 1);
  auto* implementation = static_cast<Vorn::ControllerImplementation*>(controller->GetImplementation());
  Vorn::LinkController& link = implementation->GetLinkController();
  // Nothing is published when the link already has the wanted state, or when no session came.
  if (session && connected != link.IsConnected()) {
    const char* notice = connected ? "OnConnected" : "OnDisconnected";
    const int before = probe.Count(notice);
    service->SetDevices(OneDevice(connected ? 0 : -1));
    // Again until it is heard: an event published before the session's
    // subscription reached the service is lost, and publishing it twice
    // changes nothing. A new device's notice waits for the dispatcher's next
    // wake-up, which frames would bring; this service sends none, so a log
    // event does.
    bool heard = false;
    // Up to 30 rounds of at most about one second each, so the device change gets roughly half a
    // minute to be heard.
    for (int attempt = 0; attempt < 30 && !heard; ++attempt) {
      service->PublishDevicesEvent();
      service->PublishLog("window test");
      heard = probe.WaitForCount(notice, before + 1, std::chrono::seconds(1));
    }
    EXPECT_TRUE(heard) << "the device did not " << (connected ? "come" : "go");
    // Later sessions begin without a device again.
    service->SetDevices(Vorn::Message::DeviceList());
  }
  // Removed before the assertion below, so the local probe is detached on every path out of this
  // function.
  controller->RemoveListener(probe);
  ASSERT_TRUE(session) << "the window's controller did not reach the stand-in service";
  Vorn::LinkControllerTestPeer(link).ForceConfigLoaded(loaded);
}

void IsolateFromTrackingService() {
  // The lambda runs on the first call only, so every call and every spawned program see the same
  // port.
  static const int port = [] {
    // Bound and never listening for the whole process.
    static VornTest::DeadPort* dead = new VornTest::DeadPort();
    const std::string text = std::to_string(dead->Port());
    setenv("VORN_SERVICE_COMMAND_PORT", text.c_str(), 1);
    return dead->Port();
  }();
  ::ResourceClient::SetCommandPortForTesting(port);
}

std::string DeadServiceEnvironment() {
  IsolateFromTrackingService();
  return std::string("VORN_SERVICE_COMMAND_PORT=") + std::getenv("VORN_SERVICE_COMMAND_PORT");
}

std::optional<QRect> DarkBox(const QImage& image, const QRect& area,
                             int threshold) {
  // Parts of the area outside the image are ignored, so an area wholly off the image gives
  // nullopt.
  const QRect bounded = area.intersected(image.rect());
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (qGray(image.pixel(x, y)) < threshold) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // right stays -1 only when no pixel was dark. Example: dark pixels at (2,3) and (5,1) give
  // corners (2,1) and (5,3), an inclusive 4 by 3 box.
  if (right < 0) return std::nullopt;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool IsWhite(const QImage& image, const QRect& area, int tolerance) {
  // An empty or off-image area has no pixel to fail, so it counts as white.
  const QRect bounded = area.intersected(image.rect());
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (ColourDistance(image.pixelColor(x, y), Qt::white) > tolerance) {
        return false;
      }
    }
  }
  return true;
}

int ColourDistance(const QColor& a, const QColor& b) {
  // Alpha is ignored: (250,255,249) against white gives 6, just within IsWhite's default
  // tolerance.
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

QString ScreenshotDirectory(const QString& platform) {
  const QString path =
      QStringLiteral(VORN_BINARY_DIR "/screenshots/") + platform;
  QDir().mkpath(path);
  return path;
}

}  // namespace locator_test
