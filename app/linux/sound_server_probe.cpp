/*
 * Finds out from the PulseAudio server, over a short-lived connection of its own, how this
 * process's playback stream stands. It connects, lists the streams to find the one carrying this
 * process's id, then lists the sinks to see whether that stream's sink is suspended. The list
 * callbacks write into a Findings on the asking function's stack while run_until turns the loop by
 * hand on the calling thread. An exchange that fails, runs out of time or is given up ends as
 * STREAM_GONE, the same as a stream the server does not list.
 */
#include "app/linux/sound_server_probe.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a busy server to list its streams, short enough that a
// lost device is told within a few seconds of going quiet.
constexpr auto ANSWER_TIME = std::chrono::milliseconds(2000);
// The loop is turned without blocking, so this sleep sets its pace: at most about 200 turns in
// ANSWER_TIME.
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

// The audio library loads the server's client library at run time, so the
// game does the same: a machine without it has no server to ask, and the
// package needs no more than it did.
struct PulseCalls {
  // True only if every pointer below was found; none may be called otherwise.
  bool loaded;
  decltype(&pa_mainloop_new) mainloop_new;
  decltype(&pa_mainloop_free) mainloop_free;
  decltype(&pa_mainloop_get_api) mainloop_get_api;
  decltype(&pa_mainloop_iterate) mainloop_iterate;
  decltype(&pa_context_new) context_new;
  decltype(&pa_context_connect) context_connect;
  decltype(&pa_context_get_state) context_get_state;
  decltype(&pa_context_disconnect) context_disconnect;
  decltype(&pa_context_unref) context_unref;
  decltype(&pa_context_get_sink_input_info_list) sink_inputs;
  decltype(&pa_context_get_sink_info_list) sinks;
  decltype(&pa_operation_get_state) operation_state;
  decltype(&pa_operation_unref) operation_unref;
  decltype(&pa_proplist_gets) proplist_gets;
};

template <typename Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

PulseCalls load_pulse() {
  PulseCalls pulse = {};
  void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return pulse;
  // The chain stops at the first missing name and leaves the later pointers null. The library is
  // not closed, as the pointers are kept for the life of the process.
  pulse.loaded = find(library, "pa_mainloop_new", pulse.mainloop_new) &&
                 find(library, "pa_mainloop_free", pulse.mainloop_free) &&
                 find(library, "pa_mainloop_get_api", pulse.mainloop_get_api) &&
                 find(library, "pa_mainloop_iterate", pulse.mainloop_iterate) &&
                 find(library, "pa_context_new", pulse.context_new) &&
                 find(library, "pa_context_connect", pulse.context_connect) &&
                 find(library, "pa_context_get_state", pulse.context_get_state) &&
                 find(library, "pa_context_disconnect", pulse.context_disconnect) &&
                 find(library, "pa_context_unref", pulse.context_unref) &&
                 find(library, "pa_context_get_sink_input_info_list", pulse.sink_inputs) &&
                 find(library, "pa_context_get_sink_info_list", pulse.sinks) &&
                 find(library, "pa_operation_get_state", pulse.operation_state) &&
                 find(library, "pa_operation_unref", pulse.operation_unref) &&
                 find(library, "pa_proplist_gets", pulse.proplist_gets);
  return pulse;
}

const PulseCalls& pulse_calls() {
  // Loaded once, on the first question; a failed load is kept too and not tried again.
  static const PulseCalls pulse = load_pulse();
  return pulse;
}

struct Findings {
  const PulseCalls* pulse;
  // As text, because the server's property for it is a string.
  std::string pid;
  bool stream_found;
  bool corked;
  uint32_t sink;
  bool sink_suspended;
};

void note_sink_input(pa_context*, const pa_sink_input_info* input, int end, void* data) {
  auto& found = *static_cast<Findings*>(data);
  // The list closes with a call that has `end` set and no entry.
  if (end || !input) return;
  const char* owner = found.pulse->proplist_gets(input->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (!owner || found.pid != owner) return;
  found.stream_found = true;
  // With several streams of this process, one corked is enough, while the sink kept is that of the
  // last one listed.
  found.corked = found.corked || input->corked;
  found.sink = input->sink;
}

void note_sink(pa_context*, const pa_sink_info* sink, int end, void* data) {
  auto& found = *static_cast<Findings*>(data);
  // Relies on note_sink_input having run to its end first, for the sink's index.
  if (end || !sink || !found.stream_found || sink->index != found.sink) return;
  found.sink_suspended = sink->state == PA_SINK_SUSPENDED;
}

// Runs the loop until `done` or the deadline; false on the deadline or a
// connection that failed.
struct Question {
  pa_mainloop* loop;
  pa_context* context;
  // A point in time, not a length, so connecting and both lists share it: 1.5 s spent connecting
  // leaves 0.5 s for the lists.
  Clock::time_point deadline;
  const std::atomic<bool>* give_up;
};

template <typename Done>
bool run_until(const PulseCalls& pulse, const Question& question, Done done) {
  pa_context* context = question.context;
  // Asked before the deadline, so an answer already in counts even if it came late.
  while (!done()) {
    const pa_context_state_t state = pulse.context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
    if (Clock::now() > question.deadline || question.give_up->load()) return false;
    // The 0 means do not block, so that the deadline and `give_up` are looked at between turns.
    if (pulse.mainloop_iterate(question.loop, 0, nullptr) < 0) return false;
    std::this_thread::sleep_for(POLL_STEP);
  }
  return true;
}

bool finish(const PulseCalls& pulse, const Question& question, pa_operation* operation) {
  if (!operation) return false;
  const bool done =
      run_until(pulse, question, [&] { return pulse.operation_state(operation) != PA_OPERATION_RUNNING; });
  // Drops only our own reference, finished or not.
  pulse.operation_unref(operation);
  return done;
}

}  // namespace

StreamVerdict ask_sound_server(const std::atomic<bool>& give_up) {
  const PulseCalls& pulse = pulse_calls();
  if (!pulse.loaded) return STREAM_GONE;
  pa_mainloop* loop = pulse.mainloop_new();
  if (!loop) return STREAM_GONE;
  pa_context* context = pulse.context_new(pulse.mainloop_get_api(loop), "orvanel sound check");
  const Question question = {loop, context, Clock::now() + ANSWER_TIME, &give_up};
  Findings found = {&pulse, std::to_string(getpid()), false, false, 0, false};
  bool answered = false;
  // Without NOAUTOSPAWN the client library might start a server merely to be asked.
  if (context && pulse.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
      run_until(pulse, question, [&] { return pulse.context_get_state(context) == PA_CONTEXT_READY; })) {
    // The sinks are asked for only once a stream is found, as its sink is what is looked up.
    answered = finish(pulse, question, pulse.sink_inputs(context, note_sink_input, &found)) &&
               (!found.stream_found || finish(pulse, question, pulse.sinks(context, note_sink, &found)));
  }
  if (context) {
    // The context uses the loop's API, so it goes before the loop; `found` outlives both, so no
    // callback is left with a dangling pointer.
    pulse.context_disconnect(context);
    pulse.context_unref(context);
  }
  pulse.mainloop_free(loop);
  if (!answered || !found.stream_found) return STREAM_GONE;
  return found.corked || found.sink_suspended ? STREAM_HELD : STREAM_WAITING;
}
