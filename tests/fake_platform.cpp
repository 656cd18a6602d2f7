// Fakes of every SDL, GL and GLU function the viewer calls, with the real
// signatures from the real headers, plus a heap-allocation counter. Nothing
// here allocates while the loop runs: the record is a fixed array.
#include "fake_platform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace fake {
namespace {

// Nine is the argument count of gluLookAt, the most taken by any call faked here; every Record
// keeps room for that many.
constexpr int kMaxArgs = 9;
// About 45 frames of 1413 calls each: ample for any scripted run.
constexpr std::size_t kRecordCapacity = 1 << 16;

// One faked call as recorded. name points at the string literal each fake passes, so it outlives
// the record; only the first argc entries of args are set, each argument widened to double.
struct Record {
    const char* name;
    int argc;
    double args[kMaxArgs];
};

// Calls in the order made, g_recorded of them in use. Once the array is full, each later call is
// dropped and g_overflowed is set, so a test can tell a cut-short record from a complete one.
Record g_record[kRecordCapacity];
std::size_t g_recorded = 0;
bool g_overflowed = false;

StartUp g_start_up;
// CACA_DRIVER as SDL_Init found it; empty when it was unset then, or when SDL_Init has not run
// since reset.
std::optional<std::string> g_caca_driver_at_init;
// Script state: g_next_pass indexes the pass to start next, g_current the pass being played and
// g_next_event the event it hands out next. g_in_drain is true from a pass's first poll until a
// poll returns 0.
std::vector<Pass> g_passes;
std::size_t g_next_pass = 0;
const Pass* g_current = nullptr;
std::size_t g_next_event = 0;
bool g_in_drain = false;
bool g_overran = false;
Pass g_overrun_pass;  // a lone quit, played when the script runs out

// Indexed by SDLKey and handed to the viewer by SDL_GetKeyState; rewritten whole at each pass
// start.
Uint8 g_keys[SDLK_LAST];
// reset puts the pointer at (640, 512), half of the 1280x1024 mode the viewer sets.
int g_pointer_x = 0;
int g_pointer_y = 0;
// Only its address is used: a non-null result from SDL_SetVideoMode.
SDL_Surface g_surface;

long g_allocations = 0;
// -1 until the first SDL_PollEvent after reset, which takes g_allocations as the baseline.
long g_allocations_at_loop_start = -1;
bool g_allocate_each_frame = false;
// The last frame's block, freed when the next is taken or at reset: it is
// stored where any later call may read it, so no compiler can drop it.
void* g_frame_block = nullptr;

// Writes "name(a, b)" into out and returns its length without the terminator. end stops one short
// of capacity to leave room for it; std::to_chars returns end when a number does not fit, so p
// never passes end and longer text is cut. Example: glVertex3f with 1, 0.5, -2 gives
// "glVertex3f(1, 0.5, -2)".
std::size_t formatInto(char* out, std::size_t capacity, const char* name, const double* args, int argc)
{
    char* p = out;
    char* end = out + capacity - 1;
    auto put = [&](const char* text) {
        while (*text && p < end) *p++ = *text++;
    };
    put(name);
    put("(");
    for (int i = 0; i < argc; ++i) {
        if (i > 0) put(", ");
        // The shortest text that reads back as exactly this double.
        p = std::to_chars(p, end, args[i]).ptr;
    }
    put(")");
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

// With tracing on, the capacity of 511 lets formatInto write at most 510 characters, so the
// newline lands at index 510 at most and n never exceeds the buffer's 512; the terminator is not
// written out.
void record(const char* name, std::initializer_list<double> args = {})
{
    if (g_recorded == kRecordCapacity) {
        g_overflowed = true;
        return;
    }
    Record& r = g_record[g_recorded++];
    r.name = name;
    r.argc = 0;
    for (double a : args) r.args[r.argc++] = a;
    if (g_start_up.trace_to_stderr) {
        char line[512];
        std::size_t n = formatInto(line, sizeof line - 1, r.name, r.args, r.argc);
        line[n++] = '\n';
        fwrite(line, 1, n, stderr);
    }
}

// Only whether a pointer was given is recorded, 1 or 0, so a trace never holds an address:
// SDL_VideoDriverName(1, 32).
double pointerArg(const void* p) { return p == nullptr ? 0 : 1; }

// Once the script is used up, every further pass is the lone quit and g_overran stays set. Keys
// not listed as held in the pass are released; the pointer moves only when the pass gives a place,
// otherwise it stays where it was.
void startNextPass()
{
    if (g_next_pass < g_passes.size()) {
        g_current = &g_passes[g_next_pass++];
    } else {
        g_overran = true;
        g_current = &g_overrun_pass;
    }
    std::memset(g_keys, 0, sizeof g_keys);
    for (SDLKey key : g_current->held) g_keys[key] = 1;
    if (g_current->pointer) {
        g_pointer_x = g_current->pointer->first;
        g_pointer_y = g_current->pointer->second;
    }
    g_next_event = 0;
    g_in_drain = true;
}

}  // namespace

std::string format(const Call& call)
{
    char text[512];
    formatInto(text, sizeof text, call.name.c_str(), call.args.data(), static_cast<int>(call.args.size()));
    return text;
}

// GoogleTest finds this through argument-dependent lookup and prints a Call in failure messages
// with it.
void PrintTo(const Call& call, std::ostream* os) { *os << format(call); }

namespace {

SDL_Event keyEvent(Uint8 type, Uint8 state, SDLKey key)
{
    // Value-initialised, so every field not set here reads as zero.
    SDL_Event e{};
    e.type = type;
    e.key.state = state;
    e.key.keysym.sym = key;
    return e;
}

}  // namespace

SDL_Event keyDown(SDLKey key) { return keyEvent(SDL_KEYDOWN, SDL_PRESSED, key); }
SDL_Event keyUp(SDLKey key) { return keyEvent(SDL_KEYUP, SDL_RELEASED, key); }

SDL_Event quit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Coordinates are cast to Uint16, so a negative one wraps: -1 becomes 65535.
SDL_Event mouseMotion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    return e;
}

SDL_Event mouseButtonDown(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    return e;
}

// A loss of input focus, as gain is 0.
SDL_Event focusChange()
{
    SDL_Event e{};
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = 0;
    e.active.state = SDL_APPINPUTFOCUS;
    return e;
}

// Clears the script too, so script must be called after reset. The overrun pass is rebuilt each
// time, and any block left by allocateEachFrame is freed.
void reset(const StartUp& start_up)
{
    g_recorded = 0;
    g_overflowed = false;
    g_start_up = start_up;
    g_caca_driver_at_init.reset();
    g_passes.clear();
    g_next_pass = 0;
    g_current = nullptr;
    g_next_event = 0;
    g_in_drain = false;
    g_overran = false;
    g_overrun_pass = Pass{{quit()}, {}, std::nullopt};
    std::memset(g_keys, 0, sizeof g_keys);
    g_pointer_x = 640;
    g_pointer_y = 512;
    g_allocations_at_loop_start = -1;
    g_allocate_each_frame = false;
    std::free(g_frame_block);
    g_frame_block = nullptr;
}

void script(std::vector<Pass> passes) { g_passes = std::move(passes); }

// Takes effect at once, until the next pass start rewrites every key.
void holdKeys(std::initializer_list<SDLKey> keys)
{
    std::memset(g_keys, 0, sizeof g_keys);
    for (SDLKey key : keys) g_keys[key] = 1;
}

// Holds until SDL_WarpMouse or a pass that gives a pointer place.
void placePointer(int x, int y)
{
    g_pointer_x = x;
    g_pointer_y = y;
}

// Copies the record into a new vector, which allocates; those allocations count toward
// allocationsSinceLoopStart, so read that first.
std::vector<Call> calls()
{
    std::vector<Call> out;
    out.reserve(g_recorded);
    for (std::size_t i = 0; i < g_recorded; ++i) {
        const Record& r = g_record[i];
        out.push_back(Call{r.name, std::vector<double>(r.args, r.args + r.argc)});
    }
    return out;
}

std::vector<Call> callsNamed(const std::string& name)
{
    const std::vector<Call> all = calls();
    std::vector<Call> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Call& call) { return call.name == name; });
    return out;
}

bool scriptOverran() { return g_overran; }
bool recordOverflowed() { return g_overflowed; }

// Zero when the loop never polled. Example: 1200 at the first poll and 1203 now gives 3.
long allocationsSinceLoopStart()
{
    return g_allocations_at_loop_start < 0 ? 0 : g_allocations - g_allocations_at_loop_start;
}

void allocateEachFrame() { g_allocate_each_frame = true; }

std::optional<std::string> cacaDriverAtInit() { return g_caca_driver_at_init; }

}  // namespace fake

using namespace fake;

// ---- SDL ----

int SDL_Init(Uint32 flags)
{
    record("SDL_Init", {static_cast<double>(flags)});
    // Read at the moment SDL_Init runs, so a test sees what the viewer set before starting SDL.
    const char* caca_driver = std::getenv("CACA_DRIVER");
    g_caca_driver_at_init = caca_driver == nullptr ? std::nullopt : std::optional<std::string>(caca_driver);
    return g_start_up.init_result;
}

void SDL_Quit(void) { record("SDL_Quit"); }

char* SDL_GetError(void)
{
    record("SDL_GetError");
    return const_cast<char*>(g_start_up.error);
}

// Null when no driver is configured or the buffer is null or empty; otherwise the name, cut to
// maxlen - 1 characters and terminated.
char* SDL_VideoDriverName(char* namebuf, int maxlen)
{
    record("SDL_VideoDriverName", {pointerArg(namebuf), static_cast<double>(maxlen)});
    if (g_start_up.video_driver == nullptr || namebuf == nullptr || maxlen <= 0) {
        return nullptr;
    }
    std::snprintf(namebuf, static_cast<std::size_t>(maxlen), "%s", g_start_up.video_driver);
    return namebuf;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    record("SDL_SetVideoMode", {static_cast<double>(width), static_cast<double>(height), static_cast<double>(bpp),
                                static_cast<double>(flags)});
    return g_start_up.video_mode_fails ? nullptr : &g_surface;
}

int SDL_GL_SetAttribute(SDL_GLattr attr, int value)
{
    record("SDL_GL_SetAttribute", {static_cast<double>(attr), static_cast<double>(value)});
    return 0;
}

int SDL_EnableKeyRepeat(int delay, int interval)
{
    record("SDL_EnableKeyRepeat", {static_cast<double>(delay), static_cast<double>(interval)});
    return 0;
}

int SDL_ShowCursor(int toggle)
{
    record("SDL_ShowCursor", {static_cast<double>(toggle)});
    return 1;
}

// The viewer drains events until a poll returns 0, and each drain plays one pass. Example: a pass
// of two events answers 1, 1, then 0, which leaves the drain, so the fourth poll starts the next
// pass and resets the keys and pointer.
int SDL_PollEvent(SDL_Event* event)
{
    if (g_allocations_at_loop_start < 0) g_allocations_at_loop_start = g_allocations;
    record("SDL_PollEvent", {pointerArg(event)});
    if (!g_in_drain) startNextPass();
    if (g_next_event < g_current->events.size()) {
        *event = g_current->events[g_next_event++];
        return 1;
    }
    g_in_drain = false;
    return 0;
}

Uint8* SDL_GetKeyState(int* numkeys)
{
    record("SDL_GetKeyState", {pointerArg(numkeys)});
    if (numkeys != nullptr) *numkeys = SDLK_LAST;
    return g_keys;
}

// No button is ever reported held.
Uint8 SDL_GetMouseState(int* x, int* y)
{
    record("SDL_GetMouseState");
    if (x != nullptr) *x = g_pointer_x;
    if (y != nullptr) *y = g_pointer_y;
    return 0;
}

// Later SDL_GetMouseState calls report the warped place.
void SDL_WarpMouse(Uint16 x, Uint16 y)
{
    record("SDL_WarpMouse", {static_cast<double>(x), static_cast<double>(y)});
    g_pointer_x = x;
    g_pointer_y = y;
}

void SDL_GL_SwapBuffers(void)
{
    record("SDL_GL_SwapBuffers");
    // Frees the previous block before taking a one-byte one, so each frame adds exactly one
    // counted allocation and no more than one block is held.
    if (g_allocate_each_frame) {
        std::free(g_frame_block);
        g_frame_block = std::malloc(1);
    }
}

// ---- GL ----

void glShadeModel(GLenum mode) { record("glShadeModel", {static_cast<double>(mode)}); }
// Each GLclampf widens to double exactly, so the record holds the value passed.
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", {r, g, b, a}); }
void glClearDepth(GLclampd depth) { record("glClearDepth", {depth}); }
void glEnable(GLenum cap) { record("glEnable", {static_cast<double>(cap)}); }
void glDepthFunc(GLenum func) { record("glDepthFunc", {static_cast<double>(func)}); }
void glHint(GLenum target, GLenum mode) { record("glHint", {static_cast<double>(target), static_cast<double>(mode)}); }
void glMatrixMode(GLenum mode) { record("glMatrixMode", {static_cast<double>(mode)}); }
void glLoadIdentity(void) { record("glLoadIdentity"); }
void glClear(GLbitfield mask) { record("glClear", {static_cast<double>(mask)}); }
void glBegin(GLenum mode) { record("glBegin", {static_cast<double>(mode)}); }
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) { record("glColor3ub", {double(r), double(g), double(b)}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", {x, y, z}); }
void glEnd(void) { record("glEnd"); }
void glFlush(void) { record("glFlush"); }

// ---- GLU ----

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble z_near, GLdouble z_far)
{
    record("gluPerspective", {fovy, aspect, z_near, z_far});
}

void gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble center_x, GLdouble center_y, GLdouble center_z,
               GLdouble up_x, GLdouble up_y, GLdouble up_z)
{
    record("gluLookAt", {eye_x, eye_y, eye_z, center_x, center_y, center_z, up_x, up_y, up_z});
}

// ---- Heap counter ----
// Every C++ allocation, and every malloc family call from code linked into
// the test binary (the viewer's own objects among it, through --wrap), counts.

extern "C" void* __real_malloc(std::size_t size);
// Bound by the linker's --wrap to the C library's own functions; calling them directly keeps the
// count from rising twice.
extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __real_realloc(void* p, std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size)
{
    ++g_allocations;
    return __real_malloc(size);
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size)
{
    ++g_allocations;
    return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* p, std::size_t size)
{
    ++g_allocations;
    return __real_realloc(p, size);
}

// A zero-size request is served as one byte so the result is a distinct non-null pointer; a failed
// allocation throws std::bad_alloc, as the replaced operator must.
void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Forwards to the single form, so an array allocation counts once.
void* operator new[](std::size_t size) { return ::operator new(size); }
// GoogleTest 1.15 allocates with the nothrow forms: unless they are replaced
// too, valgrind takes them and then sees their blocks freed by the delete
// below as a mismatch.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    // Returns null on failure rather than throwing.
    ++g_allocations;
    return __real_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// Every form releases with free, matching the malloc that all the new forms above use; releases
// are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept { std::free(p); }
