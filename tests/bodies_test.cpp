// The camera's and the player's moves, strafes and turns, from the start pose
// and from poses that show rounding and degenerate cases.
#include <gtest/gtest.h>

#include "camera.h"
#include "player.h"
#include "pose.h"

namespace {

constexpr Xyz kStartPosition{0, 2.5f, 5};
constexpr Xyz kStartView{0, 2.5f, 0};
constexpr float kQuarterTurn = 1.5707964f;  // pi/2 in single precision
// A target off to the right: 3 across and 4 deep, 5 away like the start's, so
// every formula's x part of the line of sight counts.
constexpr Xyz kSlantedView{3, 2.5f, 1};
// Two strafes from z = 5, towards a target a hair to the right of the eye,
// whose steps land a hair past 5 + 2^-22, the tie between the floats 5 and
// 5 + 2^-21:
// - 2^-22 + 2^-51 + 5 * 2^-68, a hair past a tie between doubles too. Rounded
//   to double the sum goes up, and so does the float. Rounded first to x87's
//   64 bits it lands on that double tie, goes to even, 5 + 2^-22, then to 5.
// - 2^-22 + 2^-58, less than half a double's step past. Rounded to double the
//   sum is the float tie itself, which goes to even, 5. Rounded from x87's 64
//   bits straight to float it is still past the tie and goes up.
constexpr float kHairAcross = 0x1.1ebef6p-10f;
constexpr float kHairStrafe = 0x1.c919fcp-13f;
constexpr float kTieAcross = 0x1.1ce682p-7f;
constexpr float kTieStrafe = 0x1.cc1p-16f;
constexpr float kFiveAndAStep = 0x1.400002p+2f;

Camera cameraAt(Xyz position, Xyz view)
{
    Camera camera;
    camera.setCameraPosition(position.x, position.y, position.z, view.x, view.y, view.z, 0, 1, 0);
    return camera;
}

TEST(CameraTest, MovesStrafesAndTurns)
{
    struct Case {
        const char* name;
        Xyz view;  // the camera starts at kStartPosition looking at this point
        void (*act)(Camera&);
        Xyz want_position;
        Xyz want_view;
    };
    const Case cases[] = {
        {"forward: 0.15 of the 5 units to the target",
         kStartView,
         [](Camera& c) { c.moveCamera(0.15f); },
         {0, 2.5f, 4.25f},
         {0, 2.5f, -0.75f}},
        {"forward twice",
         kStartView,
         [](Camera& c) {
             c.moveCamera(0.15f);
             c.moveCamera(0.15f);
         },
         {0, 2.5f, 3.5f},
         {0, 2.5f, -1.5f}},
        {"back", kStartView, [](Camera& c) { c.moveCamera(-0.15f); }, {0, 2.5f, 5.75f}, {0, 2.5f, 0.75f}},
        {"strafe right", kStartView, [](Camera& c) { c.strafeCamera(0.15f); }, {0.75f, 2.5f, 5}, {0.75f, 2.5f, 0}},
        {"strafe left", kStartView, [](Camera& c) { c.strafeCamera(-0.15f); }, {-0.75f, 2.5f, 5}, {-0.75f, 2.5f, 0}},
        {"a raised target changes neither the step nor any height",
         {0, 10.5f, 0},
         [](Camera& c) { c.moveCamera(0.15f); },
         {0, 2.5f, 4.25f},
         {0, 10.5f, -0.75f}},
        {"quarter turn right faces +x",
         kStartView,
         [](Camera& c) { c.rotateCamera(kQuarterTurn); },
         kStartPosition,
         {5, 2.5f, 5}},
        {"quarter turn left faces -x",
         kStartView,
         [](Camera& c) { c.rotateCamera(-kQuarterTurn); },
         kStartPosition,
         {-5, 2.5f, 5}},
        {"turn 0.1 rad",
         kStartView,
         [](Camera& c) { c.rotateCamera(0.1f); },
         kStartPosition,
         {0.49916708f, 2.5f, 0.024979174f}},
        // Worked in single precision this lands at z = 2.3841858e-6.
        {"turn 0.001 rad keeps double precision",
         kStartView,
         [](Camera& c) { c.rotateCamera(0.001f); },
         kStartPosition,
         {0.0049999994f, 2.5f, 0.0000025f}},
        {"a turn pivots about the eye",
         kStartView,
         [](Camera& c) {
             c.moveCamera(0.15f);
             c.rotateCamera(kQuarterTurn);
         },
         {0, 2.5f, 4.25f},
         {5, 2.5f, 4.25f}},
        {"forward along a slanted line of sight",
         kSlantedView,
         [](Camera& c) { c.moveCamera(0.15f); },
         {0.45000002f, 2.5f, 4.4f},
         {3.45f, 2.5f, 0.39999998f}},
        {"back along a slanted line of sight",
         kSlantedView,
         [](Camera& c) { c.moveCamera(-0.15f); },
         {-0.45000002f, 2.5f, 5.6f},
         {2.55f, 2.5f, 1.6f}},
        {"strafe right of a slanted line of sight",
         kSlantedView,
         [](Camera& c) { c.strafeCamera(0.15f); },
         {0.6f, 2.5f, 5.45f},
         {3.6f, 2.5f, 1.45f}},
        {"a strafe whose double sum lies a hair past a tie between floats",
         {kHairAcross, 2.5f, 5},
         [](Camera& c) { c.strafeCamera(kHairStrafe); },
         {0, 2.5f, kFiveAndAStep},
         {kHairAcross, 2.5f, kFiveAndAStep}},
        {"a strafe whose double sum is a tie between floats",
         {kTieAcross, 2.5f, 5},
         [](Camera& c) { c.strafeCamera(kTieStrafe); },
         {0, 2.5f, 5},
         {kTieAcross, 2.5f, 5}},
        // Worked in single precision z lands one step higher, at 1.3194838.
        {"turn 0.1 rad from a slanted line of sight",
         kSlantedView,
         [](Camera& c) { c.rotateCamera(0.1f); },
         kStartPosition,
         {3.3843462f, 2.5f, 1.3194836f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = cameraAt(kStartPosition, c.view);
        c.act(camera);
        expectVector("position", camera.position, c.want_position);
        expectVector("view", camera.view, c.want_view);
        expectVector("upVector", camera.upVector, {0, 1, 0});
    }
}

// Turns whose result lies within a double's step of a tie between floats,
// found by a search over a billion or so random poses 5 units from their
// target and turns of whole pixels (0.001 rad each): each lands one float
// step off when the turn's sums are grouped otherwise, (p + (sin*dx +
// cos*dz)), or when a product and its sum are fused into one multiply-add,
// as a build that lost -ffp-contract=off would on arm64, ppc64el or s390x.
TEST(CameraTest, TurnsRoundEachSumOnceInItsOrder)
{
    struct Case {
        const char* name;
        Xyz position;
        Xyz view;
        float angle;  // radians
        Xyz want_view;
    };
    const Case cases[] = {
        {"regrouped, view.z lands one step above",
         {0x1.05a0acp+3f, 2.5f, -0x1.61964p+3f},
         {0x1.350444p+2f, 2.5f, -0x1.d57902p+2f},
         -0.33f,
         {0x1.8d9a14p+2f, 2.5f, -0x1.9ce04p+2f}},
        {"its first product and sum fused, view.z lands one step below",
         {-0x1.de58b4p+2f, 2.5f, -0x1.3b056ap+2f},
         {-0x1.5ea0a4p+3f, 2.5f, -0x1.55b8f4p+0f},
         -0.594f,
         {-0x1.0b49a6p+3f, 2.5f, 0x1.3ed904p-25f}},
        {"its second product and sum fused, view.x lands one step below",
         {0x1.9e043p+1f, 2.5f, -0x1.aa3ee8p+2f},
         {0x1.51ae58p+1f, 2.5f, -0x1.73fb0ep+3f},
         -0.57f,
         {0x1.b66e8p-5f, 2.5f, -0x1.509132p+3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = cameraAt(c.position, c.view);
        camera.rotateCamera(c.angle);
        expectVector("position", camera.position, c.position);
        expectVector("view", camera.view, c.want_view);
    }
}

TEST(CameraTest, StoresItsPoseUnchanged)
{
    Camera camera;
    // An up vector of length 2 stays length 2: nothing is normalised.
    camera.setCameraPosition(1, 2, 3, 1, 2, 3, 0, 2, 0);
    expectVector("position", camera.position, {1, 2, 3});
    expectVector("view", camera.view, {1, 2, 3});
    expectVector("upVector", camera.upVector, {0, 2, 0});
}

TEST(PlayerTest, StepsTowardsAFixedPointShrinkAndGrow)
{
    struct Case {
        const char* name;
        Xyz view;  // the player starts at kStartPosition facing this point
        void (*act)(Player&);
        Xyz want_after_one;
        Xyz want_after_two;
    };
    const Case cases[] = {
        {"forward: each step 0.15 of what is left",
         kStartView,
         [](Player& p) { p.movePlayer(0.15f); },
         {0, 2.5f, 4.25f},
         {0, 2.5f, 3.6125f}},
        {"back: each step longer",
         kStartView,
         [](Player& p) { p.movePlayer(-0.15f); },
         {0, 2.5f, 5.75f},
         {0, 2.5f, 6.6125f}},
        {"strafe right: around the point faced",
         kStartView,
         [](Player& p) { p.strafePlayer(0.15f); },
         {0.75f, 2.5f, 5},
         {1.5f, 2.5f, 4.8875f}},
        {"forward towards a point off to the right",
         kSlantedView,
         [](Player& p) { p.movePlayer(0.15f); },
         {0.45000002f, 2.5f, 4.4f},
         {0.83250004f, 2.5f, 3.89f}},
        {"strafe right of a point off to the right",
         kSlantedView,
         [](Player& p) { p.strafePlayer(0.15f); },
         {0.6f, 2.5f, 5.45f},
         {1.2675f, 2.5f, 5.81f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player;
        player.setPlayerPosition(kStartPosition.x, kStartPosition.y, kStartPosition.z, c.view.x, c.view.y, c.view.z);
        c.act(player);
        expectVector("position after one", player.position, c.want_after_one);
        c.act(player);
        expectVector("position after two", player.position, c.want_after_two);
        expectVector("view", player.view, c.view);
    }
}

TEST(PlayerTest, PlacingKeepsHealthAndHealthIsKept)
{
    Player player;
    player.setHealth(100);
    player.upVector = tVector3(7, 8, 9);
    player.setPlayerPosition(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(player.getHealth(), 100);
    expectVector("position", player.position, {1, 2, 3});
    expectVector("view", player.view, {4, 5, 6});
    expectVector("upVector", player.upVector, {7, 8, 9});
}

// With the target on the eye the direction is zero: every operation must
// leave the pose as it was, with nothing non-finite appearing.
TEST(BodiesTest, ViewOnPositionStaysPut)
{
    struct Case {
        const char* name;
        Xyz point;
    };
    const Case poses[] = {{"all zero, as before start-up", {0, 0, 0}}, {"start position", kStartPosition}};
    const float factors[] = {0.15f, -0.15f, kQuarterTurn};
    for (const Case& pose : poses) {
        for (float f : factors) {
            SCOPED_TRACE(testing::Message() << pose.name << ", argument " << f);
            const Xyz p = pose.point;
            Camera camera = cameraAt(p, p);
            camera.moveCamera(f);
            camera.strafeCamera(f);
            camera.rotateCamera(f);
            expectVector("camera position", camera.position, p);
            expectVector("camera view", camera.view, p);

            Player player;
            player.setPlayerPosition(p.x, p.y, p.z, p.x, p.y, p.z);
            player.movePlayer(f);
            player.strafePlayer(f);
            expectVector("player position", player.position, p);
        }
    }
}

}  // namespace
