#include "locator/ScreenCalibListener.h"

ScreenCalibListener::ScreenCalibListener() = default;

ScreenCalibListener::~ScreenCalibListener() = default;

void ScreenCalibListener::OnAttached(const Vorn::Controller&) {}

void ScreenCalibListener::OnConnected(const Vorn::Controller&) {}
