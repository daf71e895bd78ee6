// A sound library that records what the game's sound layer tells it: each system command by its
// class name with its value, listener places, events and handle updates. Installed as the running
// audio system, or handed out by the layer's maker.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "game/media/sound_layer.h"

namespace kvl::test {

class RecordingAudio : public XnAudioSystem {
 public:
  struct Entry {
    std::string name;
    uint32_t value;
  };

  int32_t Release() override {
    log.push_back({"Release", 0});
    return 0;
  }
  int32_t SetListenerOrientation(const XnSoundPosition& position, const XnSoundPosition&, const XnSoundPosition&,
                                 const XnSoundPosition&) override {
    listener.push_back(position);
    return 0;
  }
  int32_t RegisterCatagory(const char* path, const char* name, uint32_t& category) override {
    category = ++categories;
    registered.push_back({path ? path : "", name ? name : ""});
    return 0;
  }
  uint32_t SendEvent(uint32_t handle, const XnAudioEvent& event) override {
    log.push_back({"SendEvent", event.GetEvent()});
    events.push_back({event.GetCategory(), event.GetEvent(), event.mPosition, event.mDistanceOverride, handle});
    const uint32_t given = handle ? handle : nextHandle ? nextHandle++ : 77;
    Call c{Call::Event, given, event.GetCategory(), event.GetEvent()};
    event.mPosition.Get(c.x, c.y, c.z);
    calls.push_back(c);
    return given;
  }
  // Like the library: the handle while its sound plays, 0 for none or once it is listed in `ended`.
  uint32_t UpdateHandle(uint32_t handle, const XnSoundPosition& position, const XnSoundPosition&) override {
    log.push_back({"UpdateHandle", handle});
    Call c{Call::Move, handle};
    position.Get(c.x, c.y, c.z);
    calls.push_back(c);
    return Live(handle);
  }
  uint32_t UpdateParameter(uint32_t handle, uint8_t parameter, uint32_t value) override {
    log.push_back({"UpdateParameter", handle});
    params.push_back({handle, parameter, value});
    Call c{Call::Parameter, handle};
    c.param = parameter, c.value = value;
    calls.push_back(c);
    return Live(handle);
  }
  uint32_t Live(uint32_t handle) const {
    for (uint32_t h : ended)
      if (h == handle) return 0;
    return handle;
  }
  int32_t SystemCommand(XnSysCommand::Command& command) override {
    std::string name = typeid(command).name();
    // Itanium names: "N11XnSysCommand<length><Name>E"; keep the last part.
    const size_t at = name.find("XnSysCommand");
    if (at != std::string::npos) {
      size_t i = at + 12;
      size_t length = 0;
      while (i < name.size() && name[i] >= '0' && name[i] <= '9') length = length * 10 + static_cast<size_t>(name[i++] - '0');
      name = name.substr(i, length);
    }
    uint32_t value = 0;
    if (auto* set = dynamic_cast<XnSysCommand::SetValue*>(&command)) value = set->GetSysValue();
    if (auto* get = dynamic_cast<XnSysCommand::GetValue*>(&command)) *get->GetSysValue() = channelLimit;
    if (auto* q = dynamic_cast<XnSysCommand::SetQSoundInfo*>(&command)) value = q->mOn * 100 + q->mSecond * 10 + q->mThird;
    if (auto* r = dynamic_cast<XnSysCommand::SetBoundingRectangle*>(&command)) value = r->mHandle, rects.push_back(r->mRect);
    if (auto* length = dynamic_cast<XnSysCommand::GetSampleLength*>(&command)) *length->mResult = sampleLength;
    log.push_back({name, value});
    if (name == "StopHandle") calls.push_back(Call{Call::Stop, value});
    return 0;
  }
  int32_t Init(const char*, const CAudioConfig&) override { return 0; }
  uint32_t UpdateLowPass(uint32_t handle, uint32_t) override { return handle; }
  uint32_t UpdateDistortion(uint32_t handle, uint32_t) override { return handle; }
  int32_t StopHandle(uint32_t) override { return 0; }
  int32_t DeregisterCatagoryBanks(uint32_t) override { return 0; }
  int32_t CreateSystemChain(const CAudioConfig&) override { return 0; }

  int Count(const std::string& name) const {
    int n = 0;
    for (const Entry& e : log) n += e.name == name;
    return n;
  }
  // The value of the last command of that name; -1 when there was none.
  int64_t Last(const std::string& name) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->name == name) return it->value;
    return -1;
  }

  struct Event {
    uint32_t category, event;
    XnSoundPosition position;
    float w;
    uint32_t handle;  // the handle the event was sent on, 0 for a new sound
  };
  struct Param {
    uint32_t handle;
    uint8_t parameter;
    uint32_t value;
  };
  // Every event, move, parameter and stop the layer passed on, in order.
  struct Call {
    enum Kind { Event, Move, Parameter, Stop } kind;
    uint32_t handle = 0, category = 0, code = 0;
    float x = 0, y = 0, z = 0;
    uint32_t param = 0, value = 0;
  };
  std::vector<Call> Calls(Call::Kind kind) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  struct Registration {
    std::string path, name;  // the sound file's folder and the category name
  };

  std::vector<Entry> log;
  std::vector<Event> events;
  std::vector<Param> params;
  std::vector<Call> calls;
  std::vector<Registration> registered;
  std::vector<XnRect> rects;
  std::vector<XnSoundPosition> listener;
  uint32_t categories = 0;
  uint32_t channelLimit = 32;
  // New sounds get handles counting from this one; 0: every new sound gets 77.
  uint32_t nextHandle = 0;
  std::vector<uint32_t> ended;  // handles whose sounds have ended
  // What a sound's length in milliseconds is reported as.
  uint32_t sampleLength = 0;
};

// The recording library installed as the running sound system; sound is off again afterwards.
class SoundOnScope {
 public:
  SoundOnScope() {
    gAudioSystem = &audio;
    gSoundWanted = gSoundSystemOn = 1;
  }
  ~SoundOnScope() {
    gAudioSystem = nullptr;
    gSoundWanted = gSoundSystemOn = 0;
  }
  SoundOnScope(const SoundOnScope&) = delete;
  SoundOnScope& operator=(const SoundOnScope&) = delete;
  RecordingAudio audio;
};

}  // namespace kvl::test
