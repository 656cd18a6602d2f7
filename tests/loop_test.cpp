// The whole program run against the fake platform: start-up, the passes of
// the main loop, how events reach the bodies, and how a quit ends the run.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "pose.h"
#include "viewer.h"

namespace {

using fake::Call;
using fake::Pass;
using Calls = std::vector<Call>;

Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The ground grid, worked out on integers: 201 steps of seven calls, from
// -500 to 500 inclusive.
Calls gridCalls()
{
    Calls calls;
    for (int k = 0; k <= 200; ++k) {
        const double i = -500 + (5 * k);
        calls.push_back({"glBegin", {GL_LINES}});
        calls.push_back({"glColor3ub", {150, 190, 150}});
        calls.push_back({"glVertex3f", {-500, 0, i}});
        calls.push_back({"glVertex3f", {500, 0, i}});
        calls.push_back({"glVertex3f", {i, 0, -500}});
        calls.push_back({"glVertex3f", {i, 0, 500}});
        calls.push_back({"glEnd", {}});
    }
    return calls;
}

// One frame seen from eye towards target, with the camera's up vector.
Calls frameCalls(Xyz eye, Xyz target, Xyz up = {0, 1, 0})
{
    return Calls{{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
                 {"glLoadIdentity", {}},
                 {"gluLookAt", {eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z}}} +
           gridCalls() + Calls{{"glFlush", {}}, {"SDL_GL_SwapBuffers", {}}};
}

// Equal call lists, or where they first part, with the calls around it:
// a whole frame is over 1400 calls, too many to read side by side.
testing::AssertionResult sameCalls(const Calls& got, const Calls& want)
{
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "calls part at #" << i << " (got " << got.size() << ", want " << want.size() << ")\n";
    const std::size_t from = i < 3 ? 0 : i - 3;
    for (std::size_t k = from; k < i + 3; ++k) {
        failure << "  #" << k << "  got " << (k < got.size() ? fake::format(got[k]) : "(none)") << "   want "
                << (k < want.size() ? fake::format(want[k]) : "(none)") << "\n";
    }
    return failure;
}

const Call kPoll{"SDL_PollEvent", {1}};
const Call kKeyState{"SDL_GetKeyState", {0}};
const Call kMouseState{"SDL_GetMouseState", {}};
const Call kWarp{"SDL_WarpMouse", {640, 512}};
constexpr Xyz kStartEye{0, 2.5f, 5};
constexpr Xyz kStartTarget{0, 2.5f, 0};

const Calls kStartUp = {
    {"SDL_Init", {SDL_INIT_VIDEO | SDL_INIT_AUDIO}},
    // Which driver SDL chose, into a buffer of 32 bytes.
    {"SDL_VideoDriverName", {1, 32}},
    {"SDL_SetVideoMode", {1280, 1024, 32, static_cast<double>(SDL_FULLSCREEN | SDL_OPENGL)}},
    {"SDL_GL_SetAttribute", {SDL_GL_DEPTH_SIZE, 32}},
    {"SDL_GL_SetAttribute", {SDL_GL_DOUBLEBUFFER, 1}},
    {"SDL_EnableKeyRepeat", {10, 30}},
    {"glShadeModel", {GL_SMOOTH}},
    {"glClearColor", {0, 0, 0, 0}},
    {"glClearDepth", {1}},
    {"glEnable", {GL_DEPTH_TEST}},
    {"glDepthFunc", {GL_LEQUAL}},
    {"glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}},
    {"SDL_ShowCursor", {SDL_DISABLE}},
    {"glMatrixMode", {GL_PROJECTION}},
    {"glLoadIdentity", {}},
    // The near plane is the single-precision 0.1, widened.
    {"gluPerspective", {45, 1, 0.10000000149011612, 100}},
    {"glMatrixMode", {GL_MODELVIEW}},
    {"glLoadIdentity", {}},
};

class LoopTest : public testing::Test {
protected:
    void SetUp() override { fake::reset(); }

    // Runs the program over the scripted passes; the result is SDL_main's.
    static int run(std::vector<Pass> passes)
    {
        fake::script(std::move(passes));
        char name[] = "gridwalk";
        char* argv[] = {name, nullptr};
        const int result = SDL_main(1, argv);
        EXPECT_FALSE(fake::scriptOverran()) << "the loop went on past the scripted quit";
        EXPECT_FALSE(fake::recordOverflowed());
        return result;
    }

    // The recorded calls after start-up, which is checked once on its own.
    static Calls loopCalls()
    {
        Calls all = fake::calls();
        return Calls(all.begin() + static_cast<std::ptrdiff_t>(kStartUp.size()), all.end());
    }
};

TEST_F(LoopTest, StartUpSetsTheSceneAndPlacesTheBodies)
{
    EXPECT_EQ(run({{{fake::quit()}}}), 0);

    const Calls all = fake::calls();
    ASSERT_GE(all.size(), kStartUp.size());
    EXPECT_TRUE(sameCalls(Calls(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kStartUp.size())), kStartUp));
    EXPECT_EQ(fake::callsNamed("SDL_Quit").size(), 0u) << "SDL is shut down at exit, not by the loop";
    expectVector("camera up", objCamera.upVector, {0, 1, 0});
    expectVector("player position", objPlayer.position, kStartEye);
    expectVector("player view", objPlayer.view, kStartTarget);
    EXPECT_EQ(objPlayer.getHealth(), 100);
}

TEST_F(LoopTest, APassDrainsLooksThenDraws)
{
    EXPECT_EQ(run({{}, {{fake::quit()}}}), 0);

    const Calls want = Calls{kPoll, kMouseState} + frameCalls(kStartEye, kStartTarget) +
                       Calls{kPoll, kPoll, kMouseState} + frameCalls(kStartEye, kStartTarget);
    EXPECT_TRUE(sameCalls(loopCalls(), want));
}

TEST_F(LoopTest, InputTakenInAPassShowsInThatPassesFrame)
{
    Pass walk{{fake::keyDown(SDLK_w)}, {SDLK_w}, std::nullopt};
    Pass look{{}, {}, std::make_pair(650, 512)};
    EXPECT_EQ(run({walk, look, {{fake::quit()}}}), 0);

    const Calls want = Calls{kPoll, kKeyState, kPoll, kMouseState} + frameCalls({0, 2.5f, 4.25f}, {0, 2.5f, -0.75f}) +
                       Calls{kPoll, kMouseState, kWarp} +
                       frameCalls({0, 2.5f, 4.25f}, {0.049999166f, 2.5f, -0.74975f}) +
                       Calls{kPoll, kPoll, kMouseState} + frameCalls({0, 2.5f, 4.25f}, {0.049999166f, 2.5f, -0.74975f});
    EXPECT_TRUE(sameCalls(loopCalls(), want));
}

// A quit takes effect at the end of its pass: the key-downs behind it still
// walk, the mouse is still applied and one more frame is drawn.
TEST_F(LoopTest, QuitAndEscapeFinishTheirPass)
{
    struct Case {
        const char* name;
        SDL_Event ending;
        Calls want_drain;
        Xyz want_eye;
    };
    const Case cases[] = {
        {"quit", fake::quit(), {kPoll, kPoll, kKeyState, kPoll}, {0, 2.5f, 4.25f}},
        // Escape's own key-down walks too.
        {"escape", fake::keyDown(SDLK_ESCAPE), {kPoll, kKeyState, kPoll, kKeyState, kPoll}, {0, 2.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        Pass ending{{c.ending, fake::keyDown(SDLK_SPACE)}, {SDLK_w}, std::make_pair(640, 412)};
        Pass never{{fake::keyDown(SDLK_w)}, {SDLK_w}, std::nullopt};

        EXPECT_EQ(run({ending, never}), 0);

        // The pointer 100 pixels up raises the target by 0.2.
        const Xyz target{0, 2.7f, c.want_eye.z - 5};
        EXPECT_TRUE(sameCalls(loopCalls(), c.want_drain + Calls{kMouseState, kWarp} + frameCalls(c.want_eye, target)));
    }
}

TEST_F(LoopTest, EveryKeyDownWalksAndNothingElseDoes)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        float want_eye_z;  // W is held throughout
    };
    const Case cases[] = {
        {"space", {fake::keyDown(SDLK_SPACE)}, 4.25f},
        {"an arrow", {fake::keyDown(SDLK_UP)}, 4.25f},
        {"a letter", {fake::keyDown(SDLK_x)}, 4.25f},
        {"two key-downs in one drain", {fake::keyDown(SDLK_w), fake::keyDown(SDLK_w)}, 3.5f},
        {"key-up", {fake::keyUp(SDLK_w)}, 5},
        {"pointer motion", {fake::mouseMotion(900, 100)}, 5},
        {"mouse button", {fake::mouseButtonDown(640, 512)}, 5},
        {"focus change", {fake::focusChange()}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        EXPECT_EQ(run({{c.events, {SDLK_w}, std::nullopt}, {{fake::quit()}}}), 0);

        // The whole pose of the first frame: nothing but walking may move it.
        const Calls looks_at = fake::callsNamed("gluLookAt");
        ASSERT_EQ(looks_at.size(), 2u);
        const Call want{"gluLookAt", {0, 2.5f, c.want_eye_z, 0, 2.5f, c.want_eye_z - 5, 0, 1, 0}};
        EXPECT_EQ(looks_at[0], want);
        EXPECT_EQ(fake::callsNamed("SDL_GetMouseState").size(), 2u) << "the pointer is polled, once a pass";
        EXPECT_EQ(fake::callsNamed("SDL_WarpMouse").size(), 0u);
    }
}

// Walking with every combination of W, S, A and D held, through the loop:
// a first pass turns the view 0.26 rad right with the pointer, so the line of
// sight has an x part, then two passes of one key-down each walk. Expected
// values are exact single-precision results, worked out apart from the code;
// only x and z change, every y stays 2.5.
TEST_F(LoopTest, EveryCombinationOfHeldKeysWalksFromATurnedView)
{
    struct Xz {
        float x, z;
    };
    struct Case {
        const char* name;
        std::vector<SDLKey> held;
        Xz camera_position, camera_view, player_position;
    };
    const Case cases[] = {
        {"none held", {}, {0, 5}, {1.28540266f, 0.168050095f}, {0, 5}},
        {"W", {SDLK_w}, {0.385620803f, 3.55041504f}, {1.67102349f, -1.28153491f}, {0, 3.61249995f}},
        {"S", {SDLK_s}, {-0.385620803f, 6.44958496f}, {0.899781823f, 1.61763513f}, {0, 6.61250019f}},
        {"W S", {SDLK_w, SDLK_s}, {-4.68136463e-09f, 5}, {1.28540266f, 0.16805011f}, {0, 4.77753067f}},
        {"A", {SDLK_a}, {-1.44958496f, 4.61437893f}, {-0.164182305f, -0.217570722f}, {-1.5f, 4.88749981f}},
        {"W A",
         {SDLK_w, SDLK_a},
         {-1.06396413f, 3.16479421f},
         {0.221438527f, -1.66715574f},
         {-1.08375013f, 3.53121877f}},
        {"S A", {SDLK_s, SDLK_a}, {-1.83520579f, 6.06396389f}, {-0.549803138f, 1.2320143f}, {-1.9837501f, 6.46371889f}},
        {"W S A",
         {SDLK_w, SDLK_s, SDLK_a},
         {-1.44958496f, 4.61437893f},
         {-0.164182305f, -0.217570707f},
         {-1.43325937f, 4.67003632f}},
        {"D", {SDLK_d}, {1.44958508f, 5.38562107f}, {2.73498774f, 0.553670943f}, {1.5f, 4.88749981f}},
        {"W D", {SDLK_w, SDLK_d}, {1.83520591f, 3.93603587f}, {3.12060833f, -0.895914078f}, {1.08375013f, 3.53121877f}},
        {"S D", {SDLK_s, SDLK_d}, {1.06396425f, 6.83520603f}, {2.3493669f, 2.00325584f}, {1.9837501f, 6.46371889f}},
        {"W S D",
         {SDLK_w, SDLK_s, SDLK_d},
         {1.44958508f, 5.38562107f},
         {2.73498774f, 0.553670943f},
         {1.43325937f, 4.67003632f}},
        {"A D", {SDLK_a, SDLK_d}, {4.9588067e-09f, 5}, {1.28540266f, 0.168050095f}, {3.04728758e-08f, 5.22753143f}},
        {"W A D",
         {SDLK_w, SDLK_a, SDLK_d},
         {0.385620832f, 3.55041504f},
         {1.67102349f, -1.28153491f},
         {-1.82520665e-09f, 3.77689123f}},
        {"S A D",
         {SDLK_s, SDLK_a, SDLK_d},
         {-0.385620832f, 6.44958496f},
         {0.899781823f, 1.61763513f},
         {4.03003781e-08f, 6.91341019f}},
        {"all four",
         {SDLK_w, SDLK_s, SDLK_a, SDLK_d},
         {4.9588067e-09f, 5},
         {1.28540266f, 0.16805011f},
         {4.10379499e-08f, 4.99493837f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        const Pass turn{{}, {}, std::make_pair(900, 512)};
        const Pass walk{{fake::keyDown(SDLK_SPACE)}, c.held, std::nullopt};
        EXPECT_EQ(run({turn, walk, walk, {{fake::quit()}}}), 0);

        expectVector("camera position", objCamera.position, {c.camera_position.x, 2.5f, c.camera_position.z});
        expectVector("camera view", objCamera.view, {c.camera_view.x, 2.5f, c.camera_view.z});
        expectVector("player position", objPlayer.position, {c.player_position.x, 2.5f, c.player_position.z});
        expectVector("player view", objPlayer.view, kStartTarget);
    }
}

// Nine distinct values, none of them the start pose's, so that a frame built
// from anything but the camera's own fields shows.
TEST_F(LoopTest, FrameTakesTheCameraAsItIsWhateverSurfaceItIsGiven)
{
    const Xyz eye{0.25f, 2.75f, 5.5f};
    const Xyz target{-1.5f, 3.125f, 0.5f};
    const Xyz up{0.125f, 2, -0.375f};
    objCamera.setCameraPosition(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
    SDL_Surface surface{};
    DrawScene(&surface);
    DrawScene(nullptr);
    EXPECT_TRUE(sameCalls(fake::calls(), frameCalls(eye, target, up) + frameCalls(eye, target, up)));
}

TEST_F(LoopTest, ArgumentsChangeNothing)
{
    const std::vector<Pass> passes = {{{fake::keyDown(SDLK_d)}, {SDLK_d}, std::make_pair(700, 300)}, {{fake::quit()}}};
    run(passes);
    const Calls without_arguments = fake::calls();

    fake::reset();
    fake::script(passes);
    char a0[] = "gridwalk";
    char a1[] = "--window";
    char a2[] = "-geometry";
    char a3[] = "640x480";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(SDL_main(4, argv), 0);
    EXPECT_TRUE(sameCalls(fake::calls(), without_arguments));
}

TEST_F(LoopTest, LoopMakesNoHeapAllocation)
{
    struct Case {
        const char* name;
        bool allocate_each_frame;
        long allocations;
    };
    const Case cases[] = {
        {"the viewer's loop", false, 0},
        // The counter's own check: three passes, three frames, three blocks.
        // Without it a counter that saw nothing would pass the row above.
        {"a loop that takes a block each frame", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        if (c.allocate_each_frame) fake::allocateEachFrame();
        run({{{fake::keyDown(SDLK_w), fake::keyDown(SDLK_a)}, {SDLK_w, SDLK_a}, std::make_pair(100, 900)},
             {{fake::mouseMotion(1, 1), fake::keyUp(SDLK_a)}, {SDLK_w}, std::make_pair(1279, 0)},
             {{fake::keyDown(SDLK_ESCAPE)}, {SDLK_s, SDLK_d}, std::nullopt}});
        EXPECT_EQ(fake::allocationsSinceLoopStart(), c.allocations);
    }
    fake::reset();
}

}  // namespace
