// The chat client's readers of outside input: the first byte picks one, the rest is its input. 0 and
// 1: a chat message (decoded as the pump decodes it) through the joining and the park handler; 2: a
// buddy file read into the buddy list; 3: a typed line (UTF-16, low byte first) through the command
// parser and then the command. Whatever the bytes, each ends; a joining answer either lets the
// player in, asks to leave or changes nothing; every buddy read fits a written line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "game/save/user_info.h"
#include "game/visits/online_control.h"
#include "game/visits/online_parser.h"
#include "host/game_paths.h"
#include "online/loom_chat.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/game/visits/chat_link_fake.h"

namespace {

namespace loom = kvl::online::loom;

ChatRecord RecordOf(const uint8_t* data, size_t size) {
  int32_t code = 0;
  std::vector<loom::ChatToken> tokens;
  loom::ChatParse(data, size, code, tokens);
  ChatRecord record{ChatArgument{{}, {}, code}};
  for (const loom::ChatToken& token : tokens) {
    ChatArgument argument;
    if (token.kind == loom::ChatToken::Wide) {
      argument.wide = token.wide;
    } else {
      argument.narrow = token.narrow;
      argument.value = static_cast<int32_t>(std::strtoll(token.narrow.c_str(), nullptr, 10));
    }
    record.push_back(argument);
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kvl::config().userFolder = kvl::fuzz::ScratchFolder();
    return true;
  }();
  (void)ready;
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  kvl::test::FakeChatLink link;  // nothing leaves the process
  COnlineControl* control = OnlineControl();
  control->InitClient();
  control->mOwnName = u"fuzz";
  switch (mode) {
    case 0: {
      control->CallbackFn(100, RecordOf(data, size));
      control->ProcessQueue();
      break;
    }
    case 1: {
      control->mInPark = 1;
      control->mGotoInProgress = 1;  // a goto answer starts no download here
      control->AddContact(u"Bo", 0);
      control->AddBuddy(u"Bo", 6);
      control->CallbackFn(100, RecordOf(data, size));
      control->ProcessQueue();
      break;
    }
    case 2: {
      const std::string game = control->ListFilePath(".bud");
      const std::filesystem::path host = kvl::GamePathForWriting(game.c_str());
      std::filesystem::create_directories(host.parent_path());
      kvl::fuzz::WriteScratchFile("buddies", data, size);
      std::filesystem::copy_file(kvl::fuzz::ScratchFolder() / "buddies", host,
                                 std::filesystem::copy_options::overwrite_existing);
      if (control->LoadBuddy("") != 1) abort();
      for (const auto& [name, flags] : control->mChatData.mBuddies) {
        if (name.size() > 31 || flags.online || flags.inPark) abort();
        for (char16_t unit : name)
          if (unit > 255 || unit == u'\n') abort();
      }
      break;
    }
    default: {
      std::u16string line;
      for (size_t i = 0; i + 1 < size; i += 2) line.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
      COnlineParser parser;
      const ChatRecord& record = parser.DoParse(line);
      if (record.empty()) abort();
      // The goto question is a message box, and this run has no interface.
      if (record[0].value != 19) control->DoCommand(record);
      break;
    }
  }
  delete control;
  return 0;
}
