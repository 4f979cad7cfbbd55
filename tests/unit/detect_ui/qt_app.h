#pragma once
// The one QApplication the widget tests need: made on first use, deleted when the tests end
// (before the exit handlers, which would otherwise tear Qt down in the wrong order).

#include <gtest/gtest.h>

#include <QApplication>

namespace ks::test {

QApplication& App();

}  // namespace ks::test
