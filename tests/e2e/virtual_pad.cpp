// Gamepads for the tests, attached from outside the game: preloaded into
// it (LD_PRELOAD), this library plugs SDL's virtual game controllers into
// the game's own SDL and sets their buttons and axes as a test asks. The
// game sees them as any controller SDL knows, through the library's calls.
//
// It listens on the UNIX socket named by ORVANEL_TEST_PAD_SOCKET, one
// command a line, and answers each with "ok FRAME" (or "error ..."), FRAME
// being the number of the game's input poll the command took effect in:
//   attach P        plugs pad P (0 to 7) in
//   detach P        pulls it out
//   button P B V    SDL_GameControllerButton B of pad P up (0) or down (1)
//   axis P A V      SDL_GameControllerAxis A to V, -1 to 1 (a trigger 0 to 1)
//   frame           nothing: the poll it answers in
// Commands are carried out on the game's own thread, at the start of its
// poll of SDL's events, so a change shows in the frame of that poll.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int PADS = 8;
// The virtual controller's buttons and axes, in SDL's controller order, so
// its automatic mapping gives button B and axis A their own names.
constexpr int BUTTONS = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
constexpr int AXES = SDL_CONTROLLER_AXIS_MAX;

struct Link {
  bool tried;
  int listener;
  int client;
  std::string pending;  // bytes read that make no whole line yet
  long long poll;       // input polls begun so far
  bool between_polls;   // the last call returned no event: a new poll begins
  std::array<SDL_Joystick*, PADS> pads;
};

Link test_link{false, -1, -1, {}, 0, true, {}};

using PollEvent = int (*)(SDL_Event*);

void listen_once() {
  test_link.tried = true;
  const char* path = std::getenv("ORVANEL_TEST_PAD_SOCKET");
  if (!path || !*path) return;
  test_link.listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  unlink(path);
  if (bind(test_link.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(test_link.listener, 1) != 0) {
    std::fprintf(stderr, "virtual_pad: cannot listen on %s: %s\n", path, std::strerror(errno));
    close(test_link.listener);
    test_link.listener = -1;
  }
}

// The device index SDL gives the pad now: it shifts as others come and go.
int device_index(SDL_Joystick* pad) {
  const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

std::string carry_out(const char* line) {
  char verb[16] = {};
  int pad = -1, which = -1;
  double value = 0;
  const int fields = std::sscanf(line, "%15s %d %d %lf", verb, &pad, &which, &value);
  const std::string name = verb;
  if (name == "frame") return "ok";
  if (fields < 2 || pad < 0 || pad >= PADS) return "error: no such pad";
  SDL_Joystick*& handle = test_link.pads[static_cast<size_t>(pad)];
  if (name == "attach") {
    if (handle) return "error: already attached";
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, AXES, BUTTONS, 0);
    if (index < 0) return std::string("error: ") + SDL_GetError();
    handle = SDL_JoystickOpen(index);
    return handle ? "ok" : std::string("error: ") + SDL_GetError();
  }
  if (!handle) return "error: not attached";
  if (name == "detach") {
    const int index = device_index(handle);
    SDL_JoystickClose(handle);
    handle = nullptr;
    if (index < 0 || SDL_JoystickDetachVirtual(index) != 0) return std::string("error: ") + SDL_GetError();
    return "ok";
  }
  if (fields < 4) return "error: a value is missing";
  if (name == "button" && which >= 0 && which < BUTTONS) {
    if (SDL_JoystickSetVirtualButton(handle, which, value != 0 ? 1 : 0) != 0) return std::string("error: ") + SDL_GetError();
    return "ok";
  }
  if (name == "axis" && which >= 0 && which < AXES) {
    // A trigger rests at the axis's least value and is pressed at its most.
    const bool trigger = which >= SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    const double raw = trigger ? -32768.0 + value * 65535.0 : value * 32767.0;
    if (SDL_JoystickSetVirtualAxis(handle, which, static_cast<Sint16>(raw)) != 0) return std::string("error: ") + SDL_GetError();
    return "ok";
  }
  return "error: unknown command";
}

void answer(const std::string& text) {
  const std::string line = text + (text == "ok" ? " " + std::to_string(test_link.poll) : "") + "\n";
  if (write(test_link.client, line.data(), line.size()) < 0) {
    close(test_link.client);
    test_link.client = -1;
  }
}

void serve() {
  if (!test_link.tried) listen_once();
  if (test_link.listener < 0) return;
  if (test_link.client < 0) {
    test_link.client = accept4(test_link.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (test_link.client < 0) return;
    test_link.pending.clear();
  }
  char buffer[512];
  for (;;) {
    const ssize_t got = read(test_link.client, buffer, sizeof buffer);
    if (got > 0) {
      test_link.pending.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) {  // the test hung up; the next one may connect
      close(test_link.client);
      test_link.client = -1;
    }
    break;
  }
  for (size_t end = test_link.pending.find('\n'); end != std::string::npos && test_link.client >= 0;
       end = test_link.pending.find('\n')) {
    const std::string line = test_link.pending.substr(0, end);
    test_link.pending.erase(0, end + 1);
    answer(carry_out(line.c_str()));
  }
}

}  // namespace

// The game's SDL_PollEvent, with the test's commands carried out first at
// the start of each poll.
extern "C" int SDL_PollEvent(SDL_Event* event) {
  static const auto real = reinterpret_cast<PollEvent>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  if (test_link.between_polls) {
    ++test_link.poll;
    serve();
  }
  const int result = real(event);
  test_link.between_polls = result == 0;
  return result;
}
