// The shader effects of the frame's elements, drawn by OpenGL as the program draws them (Mesa's
// software OpenGL under Xvfb; the offscreen platform has only the software renderer, which draws
// no shaders).
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Requirement.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

// The blur spreads a hard edge over about three sigma on each side and keeps flat areas flat.
TEST(GaussianBlurLayer, SoftensAnEdgeByItsSigma) {
    BREVLIN_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display for OpenGL");
    test::QmlHarness qml;
    QQuickItem *root = qml.load(R"(
        import QtQuick
        import Brevlin.Frame
        Rectangle {
            color: "black"
            GaussianBlurLayer {
                objectName: "layer"
                width: 400
                height: 200
                sigma: 20
                Row {
                    Rectangle { width: 200; height: 200; color: "white" }
                    Rectangle { width: 200; height: 200; color: "black" }
                }
            }
        })", 400, 200);
    ASSERT_TRUE(root);
    qml.settle(200);
    auto *layer = test::child<QQuickItem>(root, "layer");
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->property("blurs").toBool()) << "the renderer draws no shaders";
    const QImage shot = qml.grab();
    const auto grey = [&](int x) { return qGray(shot.pixel(int(x * shot.width() / 400.0), shot.height() / 2)); };
    EXPECT_GT(grey(20), 235) << "far from the edge the white stays";
    EXPECT_LT(grey(380), 20) << "and the black";
    EXPECT_NEAR(grey(200), 128, 30) << "the edge is half way";
    EXPECT_GT(grey(215), 40);
    EXPECT_LT(grey(215), 128) << "the fall-off reaches past the edge";
    EXPECT_GT(grey(185), 128);
}

}  // namespace
}  // namespace brevlin
