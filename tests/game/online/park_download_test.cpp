// The park download: the park checks as one table, the FTP client against a scripted server on
// loopback (one table of misbehaviours), the name checks, the placing of the file, and a real FTP
// server (pyftpdlib) reached through the game client's hooks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/config.h"
#include "game/online/ftp_client.h"
#include "game/online/library_connections.h"
#include "game/save/save_load.h"
#include "game/save/save_notices.h"
#include "online/loom_ftp.h"
#include "tests/kit/bytes.h"
#include "tests/kit/save_files.h"
#include "tests/online/loom_fixture.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/loopback_ftp.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;
namespace ftp = kvl::online::loom::ftp;

// ---- Park checks ----

kit::SaveHead Head() {
  // The notice and the key must be the game's own, since CheckPark compares both; the other fields
  // keep the kit's defaults. Tests that need a fault change one field of this head or one byte of
  // its output.
  kit::SaveHead head;
  head.notice = gSaveLegalText[0];
  head.identity = gSaveFileKey;
  return head;
}

// compressBound gives the worst-case size, so compress has room for any content. It then writes
// the true length back into size, and the resize cuts the unused tail, which would otherwise count
// as bytes after the stream.
std::string Zlib(const std::string& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
           static_cast<uLong>(content.size()));
  out.resize(size);
  return out;
}

// A block over a raw stream with the given header words.
std::string Block(const std::string& stream, uint32_t unpacked, uint32_t window = 15, uint32_t level = 9,
                  int packed_delta = 0) {
  // The block header is 28 bytes: the tag, four 32-bit words and 8 zero bytes. The packed size
  // counts this header as well as the stream, and packed_delta shifts the stated size without
  // touching the bytes, so -28 states the length of the stream alone.
  std::string out = "BILZ";
  kit::Put32(out, unpacked);
  kit::Put32(out, static_cast<uint32_t>(28 + stream.size() + packed_delta));
  kit::Put32(out, window);
  kit::Put32(out, level);
  out.append(8, '\0');
  return out + stream;
}

// Null means the park is accepted; otherwise the result is the text of the first refusal.
const char* Check(const std::string& bytes) {
  return ftp::CheckPark(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kvl::online::SaveLegalTexts());
}

// Each row takes a good park and breaks one thing, so the refusal it gets shows which check fired.
// The offsets are those of the fixed head: version at 0, language at 4, notice at 5, ride record
// at 1285, key at 1541 and flag at 1545. The head without a record is 1549 bytes.
TEST(CheckParkTest, RefusesEachFaultInOrder) {
  const std::string head = kit::SaveHeadBytes(Head());
  const std::string content = "the module stream";
  const std::string stream = Zlib(content);
  // Overwrites a single byte of an otherwise good park. The version is little endian and 500 is
  // 0x01F4, so putting 0xF5 at offset 0 makes it 501.
  auto with = [&](size_t at, char value) {
    std::string bytes = head + kit::CompressedBlock(content);
    bytes[at] = value;
    return bytes;
  };
  kit::SaveHead flagged = Head();
  // The extra record makes the head 570 bytes longer, 2119 instead of 1549, which moves the
  // shortest length for a flagged park from 1577 to 2147.
  flagged.hasRecord = true;
  const std::string flagged_head = kit::SaveHeadBytes(flagged);
  std::string padded_notice = head + kit::CompressedBlock(content);
  // The notice starts at 5 and takes two bytes a character. The added 1 picks the high byte of the
  // unit right after the text, so the words themselves still match and just the zero that must
  // follow them is broken.
  padded_notice[5 + 2 * std::char_traits<char16_t>::length(gSaveLegalText[0]) + 1] = 1;
  kit::SaveHead foreign = Head();
  foreign.notice = u"someone else's words";
  std::string flag_two = head + kit::CompressedBlock(content);
  flag_two[1545] = 2;
  // 4194304 is exactly 4 MiB. The bytes are all zero, so a park that gets past the size test fails
  // next on its version, and that refusal proves the limit itself is allowed.
  std::string big(4194304, '\0');

  struct Case {
    std::string name;
    std::string bytes;
    const char* refusal;
  };
  // The lengths sit on both sides of each limit: 1549 + 27 = 1576 is too short, 1549 + 28 = 1577
  // has a block header but no stream. 33554433 is 32 MiB plus one. The cut of 4 bytes removes the
  // zlib checksum, so the content is complete but the stream never ends. The content is 17 bytes,
  // so the wrong unpacked sizes are 16 and 18.
  const std::vector<Case> cases = {
      {"exactly 4 MiB passes the size test", big, "not version 500"},
      {"one byte over", big + '\0', "a park over the size limit"},
      {"1576 bytes", head + std::string(27, '\0'), "shorter than a park's fixed part"},
      {"1577 bytes", head + Block("", 0), "a BILZ stream that does not inflate"},
      {"version 501", with(0, static_cast<char>(0xF5)), "not version 500"},
      {"language 7", with(4, 7), "a language the game does not have"},
      {"a notice of someone else", kit::SaveHeadBytes(foreign) + kit::CompressedBlock(content),
       "a legal text that is not the game's"},
      {"a byte after the notice", padded_notice, "a legal text that is not the game's"},
      {"ride byte 32", with(1285 + 32, 1), "a ride record byte past 0x20 that is not 0"},
      {"ride byte 31 passes", with(1285 + 31, 1), nullptr},
      {"another key", with(1541, 'X'), "not the game's key"},
      {"flag 1 in 2146 bytes", flagged_head + std::string(27, '\0'), "too short for its header"},
      {"flag 1 in 2147 bytes", flagged_head + Block("", 0), "a BILZ stream that does not inflate"},
      {"flag 1 with a good block", flagged_head + kit::CompressedBlock(content), nullptr},
      {"flag 2", flag_two, "a header flag that is not 0 or 1"},
      {"no tag", head + "ZLIB" + kit::CompressedBlock(content).substr(4), "no BILZ tag"},
      {"window bits 14", head + Block(stream, content.size(), 14), "BILZ parameters"},
      {"window bits 16", head + Block(stream, content.size(), 16), "BILZ parameters"},
      {"memory level 10", head + Block(stream, content.size(), 15, 10), "BILZ parameters"},
      {"memory level 0", head + Block(stream, content.size(), 15, 0), nullptr},
      {"packed size 28 short", head + Block(stream, content.size(), 15, 9, -28),
       "a BILZ packed size that is not the block's"},
      {"unpacked over 32 MiB", head + Block(stream, 33554433), "a BILZ unpacked size over the limit"},
      {"a byte long", head + Block(stream, content.size() - 1), "a BILZ stream longer than its unpacked size"},
      {"a byte short", head + Block(stream, content.size() + 1), "a BILZ stream shorter than its unpacked size"},
      {"a trailing byte", head + Block(stream + "x", content.size()), "bytes after the BILZ stream"},
      {"cut short", head + Block(stream.substr(0, stream.size() - 4), content.size()),
       "a BILZ stream that does not inflate"},
      {"the shortest park", head + kit::CompressedBlock(""), nullptr},
  };
  // Both sides become strings so that the words are compared and not the pointers, and null is
  // turned into "accepted" first because a std::string must not be built from null.
  for (const Case& c : cases) {
    const char* got = Check(c.bytes);
    EXPECT_EQ(got ? std::string(got) : "accepted", c.refusal ? std::string(c.refusal) : "accepted") << c.name;
  }
  // 1549 bytes of head, 28 of block header and the 8 bytes zlib needs for empty content make 1585.
  EXPECT_EQ((head + kit::CompressedBlock("")).size(), 1585u);
}

// ---- A scripted FTP server on loopback ----

int Listen(uint16_t& port) {
  // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
  // it back. Tests can then run side by side without a fixed port. From listen on, a client can
  // connect before the script accepts it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Plays one server for one client: Start runs the body on its own thread over a single control
// connection, and the body speaks through Say, Hear and the helpers built on them. Replies are
// sent in the order written, whatever the client asked, so a body must follow the client's order
// of commands or break it on purpose.
class FtpScript {
 public:
  using Body = std::function<void(FtpScript&)>;
  // Both listeners are open before Start, so port() can be handed to the client at once and a data
  // connection can queue until the script accepts it.
  FtpScript() {
    control_ = Listen(control_port_);
    data_ = Listen(data_port_);
  }
  ~FtpScript() {
    // The thread uses both listeners and this object, so it must end before anything is closed.
    if (thread_.joinable()) thread_.join();
    close(control_);
    close(data_);
  }
  void Start(Body body) {
    // The body is copied into the thread, but what the body captured by reference has to outlive
    // this object, whose destructor waits for the thread.
    thread_ = std::thread([this, body] {
      conn_ = Accept(control_);
      // No client came within Accept's 3 s, so the body does not run and there is nothing to
      // close.
      if (conn_ < 0) return;
      body(*this);
      // Hold the control connection until the client is done with it, then close.
      pollfd p{conn_, POLLIN, 0};
      // Waits at most about 3 s, in steps of 100 ms, and ends sooner when Finish was called or the
      // client closed. Bytes that still arrive are read and dropped, since closing with unread
      // input could reset the connection and lose the last reply.
      for (int i = 0; i < 30 && !closed_; ++i) {
        if (poll(&p, 1, 100) > 0) {
          char c;
          if (recv(conn_, &c, 1, 0) <= 0) break;
        }
      }
      close(conn_);
    });
  }
  // Called by the body itself or by the test's thread; it cuts short the wait after the body and
  // does not interrupt a running one.
  void Finish() { closed_ = true; }
  uint16_t port() const { return control_port_; }
  void Say(const std::string& text) { SendAll(conn_, text); }
  // The next command line, "" when the client closed or stayed silent for 3 s.
  std::string Hear() {
    // Reads one byte at a time, so nothing beyond the newline is taken from the next command. The
    // 3 s limit applies to each byte, and a line cut off midway is returned as far as it came but
    // is not put in heard_.
    std::string line;
    while (true) {
      pollfd p{conn_, POLLIN, 0};
      if (poll(&p, 1, 3000) <= 0) return line;
      char c;
      if (recv(conn_, &c, 1, 0) <= 0) return line;
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    // The test may call Heard while the script still runs, so both go through the mutex.
    std::lock_guard<std::mutex> hold(mutex_);
    heard_.push_back(line);
    return line;
  }
  std::vector<std::string> Heard() {
    // Returns a copy, so the test can search it after the lock is released.
    std::lock_guard<std::mutex> hold(mutex_);
    return heard_;
  }
  void Login() {
    Say("220 ready\r\n");
    Hear();
    Say("331 password\r\n");
    Hear();
    Say("230 in\r\n");
    Hear();
    Say("200 binary\r\n");
  }
  void Pasv() {
    // The client's PASV is read first, then the data port goes out as two decimal bytes, high byte
    // first: port 50000 is 195,80, because 195 * 256 + 80 = 50000.
    Hear();
    Say("227 Entering Passive Mode (127,0,0,1," + std::to_string(data_port_ / 256) + "," +
        std::to_string(data_port_ % 256) + ")\r\n");
  }
  // Accepts the data connection, sends the bytes and closes it.
  void Data(const std::string& bytes) {
    // Closing the socket is what tells the client the file is complete, so it must come before the
    // 226 that the callers send.
    const int fd = Accept(data_);
    if (fd < 0) return;
    SendAll(fd, bytes);
    close(fd);
  }
  // A listing of a park of the size.
  void List(const std::string& listed_size) {
    // The size is the fifth field of the listing line, after the mode, the link count, the owner
    // and the group. It may differ from what Serve sends later, which is how the size mismatches
    // are made.
    Pasv();
    Hear();
    Say("150 listing\r\n");
    Data("-rw-r--r-- 1 ftp ftp " + listed_size + " Jan 01 00:00 park\r\n");
    Say("226 done\r\n");
  }
  // The listing, then the park.
  void Serve(const std::string& listed_size, const std::string& park) {
    // Each transfer needs a PASV and a data connection of its own, so the listing and the park go
    // through two full rounds.
    List(listed_size);
    Pasv();
    Hear();
    Say("150 sending\r\n");
    Data(park);
    Say("226 done\r\n");
  }

 private:
  static int Accept(int listener) {
    // The limit keeps the thread from waiting forever for a client that does not come, which would
    // hang the destructor's join.
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
  }
  static void SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a client
      // that has gone into an error; without it SIGPIPE would end the whole test program.
      const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  int control_ = -1, data_ = -1, conn_ = -1;
  uint16_t control_port_ = 0, data_port_ = 0;
  // Atomic because Finish may run on the test's thread while the script's thread polls the flag.
  std::atomic<bool> closed_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

// One answer as reported to the game. State 1 answers a connect, 3 a download and 2 a quit;
// answered is 0 when the command succeeded.
struct Result {
  int state;
  int answered;
  bool operator==(const Result&) const = default;
};
// Lets a failed comparison print as (3, 52) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Result& r) { return out << "(" << r.state << ", " << r.answered << ")"; }

// Kept outside the fixture because the report functions capture nothing. SetUp empties it, so
// answers from one test do not count in the next.
std::vector<Result>& Results() {
  static std::vector<Result> results;
  return results;
}
std::vector<std::pair<int, int>>& Progress() {
  static std::vector<std::pair<int, int>> progress;
  return progress;
}

// The first 19 characters, up to and including the third dash, name the local folder, and the
// other 17 name the file in it. The mixed case shows that the name is passed on as given.
constexpr const char* kPark = "0123abcd-4567-89ab-cdef-0123456789AB";

// The fixture's own address is the key under which the client is connected, downloads, quits and
// is ended. Port, idle limit, reports and legal texts are shared settings, so SetUp and TearDown
// put them back around each test.
class ParkDownloadTest : public LoomTest {
 protected:
  void SetUp() override {
    LoomTest::SetUp();
    Results().clear();
    Progress().clear();
    ftp::SetReports(ftp::Reports{[](void*, int done, int total) { Progress().emplace_back(done, total); },
                                 [](void*, int state, int answered) { Results().push_back({state, answered}); }});
    ftp::SetLegalTexts(kvl::online::SaveLegalTexts());
    ftp::SetIdleMs(30000);
    loom::SetServer("127.0.0.1");
  }
  void TearDown() override {
    // The connection is ended first, while the reports are still in place; the shared settings go
    // back to their defaults after it.
    ftp::End(this);
    ftp::SetReports({});
    ftp::SetPort(21);
    ftp::SetIdleMs(30000);
    LoomTest::TearDown();
  }
  // Waits for at least n answers; a test that cares about the exact list compares Results
  // afterwards.
  bool WaitResults(size_t n, int milliseconds = 30000) {
    return PumpUntil([n] { return Results().size() >= n; }, milliseconds);
  }
  // Connects to a server that serves the park and downloads it to local; true once both are answered.
  bool DownloadServed(const std::string& park, const std::string& local) {
    // Results must be empty on entry, because the wait counts the connect and the download from
    // the start of the list. True means that both were answered, not that they succeeded. The
    // script refers to park, which holds because the server's destructor joins its thread before
    // this function returns.
    FtpScript server;
    server.Start([&](FtpScript& s) {
      s.Login();
      s.Serve(std::to_string(park.size()), park);
      s.Finish();
    });
    ftp::SetPort(server.port());
    ftp::Connect(this, "anonymous", "x");
    ftp::Download(this, kPark, local);
    return WaitResults(2);
  }
  std::string Local(const std::string& name) {
    // For kPark this gives 0123abcd-4567-89ab-/cdef-0123456789AB.LAYS under the test's folder. The
    // folder is created here, so a download can put its file there.
    fs::create_directories(dir / name.substr(0, 19));
    return (dir / name.substr(0, 19) / (name.substr(19) + ".LAYS")).string();
  }
  TempDir dir;
};

// The smallest good park: the right head and empty content.
std::string KitPark() { return kit::SaveFile(Head(), ""); }

// Each row has a server of its own and lists the answers in order. A failed connect leaves no
// connection, so the quit after it is answered 56; after most failed downloads the connection
// stays up and the quit succeeds with 0.
TEST_F(ParkDownloadTest, ScriptedServerMisbehaviours) {
  const std::string park = KitPark();
  const std::string size = std::to_string(park.size());
  // The code and its space take 4 characters, so these are lines of 1022 and 1023. With the
  // carriage return they are 1023 and 1024 bytes, on either side of the 1023 named in the note.
  const std::string long_greeting_1022 = "220 " + std::string(1018, 'a') + "\r\n";
  const std::string long_greeting_1023 = "220 " + std::string(1019, 'a') + "\r\n";
  // The count includes the opening 220- line: 64 gives that line, 63 lines of text and then the
  // end line, which is thus the 64th after the opening one.
  auto greeting_lines = [](int lines_before_end) {
    std::string text = "220-first\r\n";
    for (int i = 1; i < lines_before_end; ++i) text += "text\r\n";
    return text + "220 end\r\n";
  };
  // A login in which USER is answered 230 at once, so no PASS is expected. The greeting is
  // captured by value because the script runs later on another thread.
  auto login_after = [](const std::string& greeting) {
    return [greeting](FtpScript& s) {
      s.Say(greeting);
      s.Hear();
      s.Say("230 in\r\n");
      s.Hear();
      s.Say("200 binary\r\n");
    };
  };
  auto with_login = [](FtpScript::Body then) {
    return [then](FtpScript& s) {
      s.Login();
      then(s);
    };
  };
  struct Case {
    std::string name;
    FtpScript::Body server;
    // When false, just the connect and the quit are issued, so two answers are expected instead of
    // three.
    bool download;
    std::vector<Result> results;  // after a connect, the download (if any) and a quit
    // Text the log must hold after the "online ftp: " prefix; empty skips that check.
    std::string note;
  };
  const std::vector<Case> cases = {
      {"greeting 120", [](FtpScript& s) { s.Say("120 later\r\n"); }, false, {{1, 65}, {2, 56}}, ""},
      {"USER 230 skips PASS",
       [](FtpScript& s) {
         s.Say("220 hi\r\n");
         s.Hear();
         s.Say("230 in\r\n");
         // The 200 is sent just for TYPE I. A client that sent PASS here would get no reply, and
         // the connect could not be answered 0.
         if (s.Hear() == "TYPE I") s.Say("200 binary\r\n");
         s.Hear();
         s.Say("221 bye\r\n");
       },
       false, {{1, 0}, {2, 0}}, ""},
      {"USER 530 then TYPE I refused",
       [](FtpScript& s) {
         s.Say("220 hi\r\n");
         s.Hear();
         s.Say("530 no\r\n");
         s.Hear();
         s.Say("500 no\r\n");
       },
       false, {{1, 67}, {2, 56}}, ""},
      {"end line 64th", login_after(greeting_lines(64)), false, {{1, 0}, {2, 0}}, ""},
      {"end line 65th", login_after(greeting_lines(65)), false, {{1, 67}, {2, 56}}, "a reply of more than 64 lines"},
      {"a 1022-character line", login_after(long_greeting_1022), false, {{1, 0}, {2, 0}}, ""},
      {"a 1023-character line", login_after(long_greeting_1023), false, {{1, 67}, {2, 56}},
       "a reply line over 1023 bytes"},
      {"PASV address ignored",
       with_login([](FtpScript& s) {
         // 4,1 is port 4 * 256 + 1 = 1025. The note shows that the client dials the server's own
         // address with that port and not 10.0.0.1. The row relies on nothing listening on port
         // 1025 of loopback.
         s.Hear();
         s.Say("227 Entering Passive Mode (10,0,0,1,4,1)\r\n");
       }),
       true, {{1, 0}, {3, 52}, {2, 0}}, "could not open the data connection to 127.0.0.1:1025"},
      {"PASV port 0",
       with_login([](FtpScript& s) {
         // 0 * 256 + 0 is port 0, which cannot be dialled, so the answer counts as having no
         // address.
         s.Hear();
         s.Say("227 ok (10,0,0,1,0,0)\r\n");
       }),
       true, {{1, 0}, {3, 67}, {2, 0}}, "a PASV answer with no address"},
      {"PASV value 300",
       with_login([](FtpScript& s) {
         // 300 does not fit in a byte, so the answer is refused although the address is otherwise
         // ignored.
         s.Hear();
         s.Say("227 ok (300,0,0,1,4,1)\r\n");
       }),
       true, {{1, 0}, {3, 67}, {2, 0}}, "a PASV answer with no address"},
      {"listed 4194304 proceeds",
       with_login([](FtpScript& s) {
         // The listed size equals the limit and must pass, which shows in the client going on to a
         // second PASV. The 550 there ends the row without sending 4 MiB.
         s.Pasv();
         s.Hear();
         s.Say("150 listing\r\n");
         s.Data("-rw 1 ftp ftp 4194304 park\r\n");
         s.Say("226 done\r\n");
         s.Pasv();
         s.Hear();
         s.Say("550 gone\r\n");
       }),
       true, {{1, 0}, {3, 68}, {2, 0}}, ""},
      {"listed 4194305", with_login([](FtpScript& s) { s.List("4194305"); }), true, {{1, 0}, {3, 67}, {2, 0}},
       "a park of 4194305 bytes"},
      {"four fields",
       with_login([](FtpScript& s) {
         // The size would be the fifth field, so a line that stops after the group has none.
         s.Pasv();
         s.Hear();
         s.Say("150 listing\r\n");
         s.Data("-rw 1 ftp ftp\r\n");
         s.Say("226 done\r\n");
       }),
       true, {{1, 0}, {3, 68}, {2, 0}}, "a listing with no size"},
      {"more data than listed", with_login([=](FtpScript& s) { s.Serve(size, park + "x"); }), true,
       {{1, 0}, {3, 67}, {2, 56}}, "more data than " + size + " bytes"},
      {"less data than listed", with_login([=](FtpScript& s) { s.Serve(size, park.substr(1)); }), true,
       {{1, 0}, {3, 56}, {2, 0}}, "received " + std::to_string(park.size() - 1) + " of " + size + " bytes"},
      {"not on the server",
       with_login([](FtpScript& s) {
         // The refusal comes for the listing, before any request for the park itself, and the note
         // names the remote path.
         s.Pasv();
         s.Hear();
         s.Say("550 no such file\r\n");
       }),
       true, {{1, 0}, {3, 68}, {2, 0}}, "/parks/0123abcd-4567-89ab-cdef-0123456789AB is not on the server"},
      {"a refused park", with_login([=](FtpScript& s) { s.Serve(size, std::string(park.size(), 'x')); }), true,
       {{1, 0}, {3, 67}, {2, 0}}, "refused the park /parks/0123abcd-4567-89ab-cdef-0123456789AB: not version 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Results().clear();
    LogCapture log;
    FtpScript server;
    // The thread refers to the row, which outlives it because the server is destroyed at the end
    // of each round.
    server.Start([&c](FtpScript& s) {
      c.server(s);
      // Answer a quit that follows, if the connection is still up.
      if (s.Hear() == "QUIT") s.Say("221 bye\r\n");
      s.Finish();
    });
    ftp::SetPort(server.port());
    // All the commands are issued without waiting, so the row also checks that they are carried
    // out and answered in the order given.
    ftp::Connect(this, "anonymous", "player@example.test");
    if (c.download) ftp::Download(this, std::string("/parks/") + kPark, Local(kPark));
    ftp::Quit(this);
    ASSERT_TRUE(WaitResults(c.results.size()));
    EXPECT_EQ(Results(), c.results);
    if (!c.note.empty()) {
      EXPECT_TRUE(log.Has("online ftp: " + c.note)) << log.Text();
    }
    EXPECT_FALSE(log.Has("player@example.test")) << "the password is never logged";
    // Ends the client before the server's destructor runs, so the script sees the connection close
    // and its thread finishes, and the next round's connect starts afresh.
    ftp::End(this);
  }
}

TEST_F(ParkDownloadTest, SilenceTimesOutWithAShortIdleLimit) {
  LogCapture log;
  FtpScript server;
  // The script sends no greeting and just listens for up to 3 s. The idle limit of 300 ms is much
  // shorter, so it is the client that gives up first.
  server.Start([](FtpScript& s) { s.Hear(); });
  ftp::SetPort(server.port());
  ftp::SetIdleMs(300);
  ftp::Connect(this, "anonymous", "x");
  EXPECT_FALSE(ftp::Settled()) << "a connect in hand is owed to the game";
  ASSERT_TRUE(WaitResults(1));
  EXPECT_TRUE(ftp::Settled());
  EXPECT_EQ(Results()[0], (Result{1, 56}));
  EXPECT_TRUE(log.Has("online ftp: the server sent nothing for too long"));
  server.Finish();
}

// Rows answered 68 must be refused before anything is sent. The last two rows differ in the case
// of the extension alone; they get through the name checks and fail at the server's 500 instead,
// with 67.
TEST_F(ParkDownloadTest, NamesThatAreNotAParkSendNothing) {
  FtpScript server;
  server.Start([](FtpScript& s) {
    s.Login();
    // Downloads whose extension passes reach PASV; the server refuses it.
    while (true) {
      // Every command up to QUIT gets a 500. An empty line means 3 s of silence or a closed
      // connection and also ends the loop, so the thread cannot hang.
      const std::string line = s.Hear();
      if (line.empty() || line == "QUIT") break;
      s.Say("500 no\r\n");
    }
    s.Finish();
  });
  ftp::SetPort(server.port());
  ftp::Connect(this, "anonymous", "x");
  const std::string folder = (dir / std::string(kPark).substr(0, 19)).string();
  const std::string rest = std::string(kPark).substr(19);
  struct Case {
    std::string remote, local;
    int answered;
  };
  // The bad names are one character short, a dash one place too far, a wrong extension, a folder
  // that is not the first 19 characters, and a line break that would put a second command on the
  // control connection.
  const std::vector<Case> cases = {
      {std::string(kPark).substr(1), Local(kPark), 68},
      {"0123abcd4-567-89ab-cdef-0123456789AB", Local(kPark), 68},
      {kPark, folder + "/" + rest + ".LAY", 68},
      {kPark, (dir / "elsewhere" / (rest + ".LAYS")).string(), 68},
      {std::string(kPark) + "\r\nDELE x", Local(kPark), 68},
      {kPark, folder + "/" + rest + ".lays", 67},
      {kPark, folder + "/" + rest + ".Lays", 67},
  };
  // The downloads are queued together and answered in order, so row i is answer 1 + i, after the
  // connect's.
  for (const Case& c : cases) ftp::Download(this, c.remote, c.local);
  ASSERT_TRUE(WaitResults(1 + cases.size()));
  EXPECT_EQ(Results()[0], (Result{1, 0}));
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Results()[1 + i], (Result{3, cases[i].answered})) << i;
  ftp::Quit(this);
  ASSERT_TRUE(WaitResults(2 + cases.size()));
  // Read after the quit is answered, when the script has heard all earlier commands. One PASV for
  // each name that passed makes two.
  const std::vector<std::string> heard = server.Heard();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "PASV"), 2) << "only the two good names";
}

TEST_F(ParkDownloadTest, AFailedRenameKeepsWhatIsThereAndNoPart) {
  const std::string park = KitPark();
  const std::string local = Local(kPark);
  // A file cannot be renamed over a directory, so the last step of the download fails after the
  // park was received and accepted.
  fs::create_directories(local);  // something the park cannot replace
  std::ofstream(fs::path(local) / "kept") << "old";
  LogCapture log;
  ASSERT_TRUE(DownloadServed(park, local));
  EXPECT_EQ(Results()[1], (Result{3, 52}));
  // The text after the colon is the system's reason, which is left unchecked because it can differ
  // between systems.
  EXPECT_TRUE(log.Has("online ftp: could not move the park to " + local + ": "));
  EXPECT_EQ(ReadFile(fs::path(local) / "kept"), "old");
  EXPECT_FALSE(fs::exists(local + ".part"));
}

// A symbolic or a hard link planted at the temporary name, pointing outside: the name is made new, so
// the file outside keeps its bytes and the park is placed whole all the same.
TEST_F(ParkDownloadTest, ALinkPlantedAtThePartNameIsNotWrittenThrough) {
  const std::string park = KitPark();
  const std::string local = Local(kPark);
  const fs::path outside = dir / "outside.txt";
  // The symbolic link goes first. The second round has to clear the answers, remove the park
  // placed by the first and write the outside file anew.
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    Results().clear();
    fs::remove(local);
    std::ofstream(outside) << "mine";
    if (hard) {
      // A hard link shares the file's data, so merely opening the temporary name and truncating it
      // would already change the file outside.
      fs::create_hard_link(outside, local + ".part");
    } else {
      fs::create_symlink(outside, local + ".part");
    }
    ASSERT_TRUE(DownloadServed(park, local));
    EXPECT_EQ(ReadFile(outside), "mine");
    EXPECT_EQ(ReadFile(local), park);
    // symlink_status looks at the name itself. A plain exists would follow a link and report a
    // dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(local + ".part")));
    ftp::End(this);
  }
}

TEST_F(ParkDownloadTest, EndMidTransferDeliversNothing) {
  const std::string park = KitPark();
  // Set on the script's thread and read by the test's, hence atomic.
  std::atomic<bool> retr{false};
  FtpScript server;
  server.Start([&](FtpScript& s) {
    s.Login();
    s.Pasv();
    s.Hear();
    s.Say("150 listing\r\n");
    s.Data("-rw 1 ftp ftp " + std::to_string(park.size()) + " park\r\n");
    s.Say("226 done\r\n");
    s.Pasv();
    s.Hear();
    s.Say("150 sending\r\n");
    // The 150 promises data, but the script does not call Data, so the download hangs in the
    // middle until the client is ended.
    retr = true;
    s.Hear();  // silence until the client goes
    s.Finish();
  });
  ftp::SetPort(server.port());
  ftp::Connect(this, "anonymous", "x");
  ftp::Download(this, kPark, Local(kPark));
  // Waits for the connect's answer as well, so that it cannot arrive after End and look like an
  // answer from the download.
  ASSERT_TRUE(PumpUntil([&] { return retr.load() && Results().size() >= 1; }));
  ftp::End(this);
  EXPECT_FALSE(ftp::Has(this));
  const size_t seen = Results().size();
  // The condition is never true, so this pumps for the full 300 ms and gives a late answer time to
  // show up.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(Results().size(), seen);
  EXPECT_FALSE(fs::exists(Local(kPark)));
}

// With no connect before them, both commands still get one answer each, in the order they were
// called.
TEST_F(ParkDownloadTest, CommandsWithoutAConnectionAnswer56) {
  ftp::Download(this, kPark, Local(kPark));
  ftp::Quit(this);
  ASSERT_TRUE(WaitResults(2, 30000));
  EXPECT_EQ(Results(), (std::vector<Result>{{3, 56}, {2, 56}}));
}

TEST_F(ParkDownloadTest, ThePortComesFromTheEnvironmentWhenItIsAPort) {
  FTPClient client;
  struct Case {
    const char* value;
    uint16_t port;
  };
  // The rows depend on their order: a value that is not a port from 1 to 65535 leaves the 2121 set
  // by the first row in place. Leading digits are enough, so 21x gives 21, which differs from 2121
  // and therefore shows that it was taken.
  for (const Case& c : {Case{"2121", 2121}, Case{"0", 2121}, Case{"70000", 2121}, Case{"-5", 2121},
                        Case{"word", 2121}, Case{"21x", 21}}) {
    setenv("KVL_ONLINE_FTP_PORT", c.value, 1);
    ASSERT_TRUE(ftp_callee::PortFTPConnect(&client, "anonymous", "x"));
    EXPECT_EQ(ftp::Port(), c.port) << c.value;
    // Each round ends its connection, so the next connect begins anew and reads the variable
    // again.
    ftp_callee::PortFTPEnd(&client);
  }
  // The environment belongs to the whole process, so the variable must not stay set for later
  // tests.
  unsetenv("KVL_ONLINE_FTP_PORT");
  loom::SetServer("");
  EXPECT_FALSE(ftp_callee::PortFTPConnect(&client, "anonymous", "x")) << "no server: the game's own client";
}

// ---- A real FTP server ----

TEST_F(ParkDownloadTest, ARealServerThroughTheGameClientsHooks) {
  // A missing Python module fails the test instead of skipping it, so the run against a real
  // server cannot drop out unnoticed.
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-pyftpdlib is missing: scripts/setup.sh installs it";
  const std::string park = kit::SaveFile(Head(), std::string(20000, 'm'));
  fs::create_directories(dir / "served" / "parks");
  std::ofstream(dir / "served" / "parks" / kPark, std::ios::binary) << park;
  kvl::test::LoopbackFtpServer server(dir / "served");
  ASSERT_TRUE(server.Ready());
  // Game paths that begin with "online:" land in the online folder under this one, as the path
  // checked at the end shows.
  config().userFolder = dir / "user";
  setenv("KVL_ONLINE_FTP_PORT", std::to_string(server.port()).c_str(), 1);

  LogCapture log;
  CFSOnlineFTPControl control;
  FTPClient client;
  client.control = &control;
  // Removes the fixture's collecting functions, so Results stays empty here and the test reads the
  // log and the client's own fields instead.
  ftp::SetReports({});
  ASSERT_TRUE(ftp_callee::PortFTPConnect(&client, "anonymous", "player@example.test"));
  unsetenv("KVL_ONLINE_FTP_PORT");
  // Colons separate the folders in a game path: online:0123abcd-4567-89ab-:cdef-0123456789AB.LAYS
  // becomes online/0123abcd-4567-89ab-/cdef-0123456789AB.LAYS on disk.
  const std::string game_path = std::string("online:") + std::string(kPark).substr(0, 19) + ":" +
                                std::string(kPark).substr(19) + ".LAYS";
  fs::create_directories(dir / "user" / "online" / std::string(kPark).substr(0, 19));
  ASSERT_TRUE(ftp_callee::PortFTPDownload(&client, (std::string("/parks/") + kPark).c_str(), game_path.c_str()));
  ASSERT_TRUE(ftp_callee::PortFTPDisconnect(&client));
  // The quit was issued last, so its answer means the connect and the download have been answered
  // too.
  ASSERT_TRUE(PumpUntil([&] { return log.Has("online ftp: state 2 answered"); }, 60000)) << log.Text();
  const std::string text = log.Text();
  const size_t connected = text.find("online ftp: state 1 answered 0");
  const size_t downloaded = text.find("online ftp: state 3 answered 0");
  const size_t quit = text.find("online ftp: state 2 answered 0");
  ASSERT_NE(connected, std::string::npos) << text;
  ASSERT_NE(downloaded, std::string::npos) << text;
  ASSERT_NE(quit, std::string::npos) << text;
  // Positions in the log stand for time, so the three answers must appear in the order of the
  // calls.
  EXPECT_LT(connected, downloaded);
  EXPECT_LT(downloaded, quit);
  EXPECT_FALSE(log.Has("player@example.test")) << "the password is never logged";
  // The progress the game's bar reads.
  EXPECT_EQ(client.byteTotal, static_cast<int32_t>(park.size()));
  EXPECT_EQ(client.bytesDone, static_cast<int32_t>(park.size()));
  const fs::path placed = dir / "user" / "online" / std::string(kPark).substr(0, 19) /
                          (std::string(kPark).substr(19) + ".LAYS");
  EXPECT_EQ(ReadFile(placed), park);
  EXPECT_FALSE(fs::exists(placed.string() + ".part"));
  // The client and its control live in this function, so the connection is ended before they go;
  // the user folder is cleared because the config is shared.
  ftp_callee::PortFTPEnd(&client);
  config().userFolder.clear();
}

}  // namespace
}  // namespace kvl::test
