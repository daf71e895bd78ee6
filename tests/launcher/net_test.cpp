// The curl runner over a fake curl written by the test, the release and pointer answers, and the
// host check. Only one run reaches the real curl, and it must not connect.
#include "launcher/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Held as a std::string so that the expected addresses below can be joined with +.
const std::string kPage = kvl::net::kProjectPage;

// KVL_NET_CURL for one test, restored afterwards.
class CurlNamed {
 public:
  // nullopt removes the variable, while an empty string sets it to an empty value.
  // ArgumentsAndLimits needs both states, as each has to lead to /usr/bin/curl.
  explicit CurlNamed(std::optional<std::string> program) {
    // Copied before the change below, since setenv and unsetenv may invalidate the pointer that
    // getenv returned.
    if (const char* was = getenv("KVL_NET_CURL")) was_ = was;
    if (program)
      setenv("KVL_NET_CURL", program->c_str(), 1);
    else
      unsetenv("KVL_NET_CURL");
  }
  // Puts back what the constructor found, which may be another instance's value. Instances alive
  // together therefore have to end in reverse order, as locals in one scope do.
  ~CurlNamed() {
    if (was_)
      setenv("KVL_NET_CURL", was_->c_str(), 1);
    else
      unsetenv("KVL_NET_CURL");
  }

 private:
  // Empty when the variable was not set at all, so that the destructor removes it instead of
  // leaving an empty value behind.
  std::optional<std::string> was_;
};

// A fake curl: records its arguments one to a line, then runs `body`.
class FakeCurl {
 public:
  // The exit code of `body` becomes that of the fake curl, so "exit 22" stands for a failed
  // request. The arguments are recorded before `body` runs and are there even when it fails or is
  // stopped.
  explicit FakeCurl(const std::string& body) : program_(dir_ / "curl"), named_(program_.string()) {
    // The stream is a temporary, closed at the end of this statement. A script still open for
    // writing could not be executed on Linux ("text file busy"). The single > empties the args
    // file on each run, so only the last run's arguments remain.
    std::ofstream(program_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << (dir_ / "args").string() << "'\n"
                            << body << "\n";
    // A file made by ofstream has no execute permission, and without it the runner could not start
    // the script.
    fs::permissions(program_, fs::perms::owner_all);
  }
  // Reads the arguments back by line, so an argument that itself held a newline would come back as
  // two.
  Args Seen() const {
    std::istringstream in(kvl::test::ReadFile(dir_ / "args"));
    Args args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  std::string Program() const { return program_.string(); }

 private:
  // The order of these members matters: the path is built from the folder and the variable from
  // the path. On destruction the variable is restored first, before the folder holding the script
  // goes.
  kvl::test::TempDir dir_;
  fs::path program_;
  CurlNamed named_;
};

// The arguments expected at the front of each run, to which the tests append those of the request.
// They are compared in order, which matters for -q: curl skips its default config file only when
// that option comes first.
Args Fixed(const std::string& connect, const std::string& max) {
  return {"-q", "-s", "--proto", "=https", "--proto-redir", "=https", "--connect-timeout", connect,
          "--max-time", max, "-A", "kvl-port-launcher"};
}

TEST(Curl, ArgumentsAndLimits) {
  CurlNamed none(std::nullopt);
  struct Case {
    int32_t seconds;
    std::string connect, max;
    // Two seconds above the request's limit in both cases, so curl's own --max-time comes before
    // the runner ends it. The connect limit is 5 but never above the whole: 10 seconds give 5, 10
    // and 12, and 3 seconds give 3, 3 and 5.
    int32_t runnerSeconds;
  };
  for (const Case& c : {Case{10, "5", "10", 12}, Case{3, "3", "3", 5}}) {
    const kvl::proc::Options options = kvl::net::CurlOptions({"--x", "y"}, {c.seconds, nullptr});
    Args expected = {"/usr/bin/curl"};
    for (const std::string& arg : Fixed(c.connect, c.max)) expected.push_back(arg);
    expected.insert(expected.end(), {"--x", "y"});
    EXPECT_EQ(options.args, expected);
    EXPECT_EQ(options.seconds, c.runnerSeconds);
    EXPECT_EQ(options.maxBytes, 65536u);
    // Merged error text would end up in the answer's body.
    EXPECT_FALSE(options.mergeStderr);
    EXPECT_TRUE(options.folder.empty());
  }
  // A variable that is set but empty has to count as not set, rather than name a program with an
  // empty path.
  CurlNamed empty("");
  EXPECT_EQ(kvl::net::CurlOptions({}, {}).args.front(), "/usr/bin/curl");
}

TEST(Curl, AnswersOfTheFakeCurl) {
  {
    // Each block ends its fake before the next one starts, which restores the variable and removes
    // the script.
    FakeCurl curl("printf 'hello'");
    const kvl::net::CurlAnswer answer = kvl::net::Curl({"https://example.test/x"}, {10, nullptr});
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.body, "hello");
    Args expected = Fixed("5", "10");
    expected.push_back("https://example.test/x");
    EXPECT_EQ(curl.Seen(), expected);
  }
  {
    // The fake prints something before it fails, to show that output from a failed run is not
    // handed on as a body.
    FakeCurl curl("printf 'not found'; exit 22");
    const kvl::net::CurlAnswer answer = kvl::net::Curl({}, {});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "curl failed (exit code 22)");
    EXPECT_EQ(answer.body, "");
  }
  {
    // 70000 bytes exceed the 65536 that CurlOptions allows, and the message has to name the length
    // rather than an exit code.
    FakeCurl curl("head -c 70000 /dev/zero");
    EXPECT_EQ(kvl::net::Curl({}, {}).error, "the answer was too long");
  }
  {
    FakeCurl curl("exec sleep 30");
    // Raised before the run starts, so the run has to end through the flag and not through its 10
    // second limit or the 30 second sleep.
    std::atomic<bool> stop{true};
    EXPECT_EQ(kvl::net::Curl({}, {10, &stop}).error, "stopped");
  }
  CurlNamed missing("/nowhere/curl");
  EXPECT_EQ(kvl::net::Curl({}, {}).error, "curl could not be started (/nowhere/curl)");
}

TEST(Curl, TheRealCurlRefusesPlainHttpWithoutConnecting) {
  CurlNamed none(std::nullopt);
  if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "no curl here";
  // Non-blocking, so that accept at the end returns -1 at once when no connection is waiting. A
  // blocking socket would hang the test in exactly the case that should pass.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // From here the kernel completes connections by itself and queues them, so one made during the
  // run is still there for accept afterwards.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof address;
  // The address was bound with port 0, which lets the kernel pick a free port; this reads back
  // which one it took.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  const kvl::net::CurlAnswer answer = kvl::net::Curl({url}, {5, nullptr});
  EXPECT_FALSE(answer.ok);
  // rfind with position 0 matches only at the start. The exit code itself is left open, and the
  // message is shown on a mismatch.
  EXPECT_EQ(answer.error.rfind("curl failed (exit code ", 0), 0u) << answer.error;
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "curl connected over plain http";
  close(listener);
}

TEST(Release, QuestionAndAnswersThroughCurl) {
  // Prints what the -w format below yields: the status code, a space and the redirect's address.
  // The page itself goes to /dev/null, so this line is the whole answer, and the version is read
  // from the end of the address.
  FakeCurl curl("printf '302 " + kPage + "/releases/tag/v0.6.5\\n'");
  const kvl::net::Release release = kvl::net::LatestRelease({10, nullptr});
  EXPECT_TRUE(release.ok) << release.error;
  EXPECT_EQ(release.version, "0.6.5");
  Args expected = Fixed("5", "10");
  expected.insert(expected.end(), {"--max-redirs", "0", "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                   kPage + "/releases/latest"});
  EXPECT_EQ(curl.Seen(), expected);

  // Takes over the variable while the first fake still exists; at the end of the test they are
  // undone in reverse order.
  FakeCurl failing("exit 6");
  const kvl::net::Release failed = kvl::net::LatestRelease({});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "curl failed (exit code 6)");
}

TEST(Release, ParseLatestRelease) {
  struct Case {
    std::string answer;
    bool ok;
    std::string version, error;
  };
  const std::string tag = kPage + "/releases/tag/v";
  // 104 characters, of which the message may quote 80: "200 " and 76 of the x's.
  const std::string long200 = "200 " + std::string(100, 'x');
  // A version is three numbers parted by dots, with nothing after them but the line end. Six
  // digits pass (123456) and seven do not (1234567). A redirect to the plain releases page is a
  // good answer with an empty version, so callers can't take ok to mean that a version is there.
  // The substr in the seven-digit case follows the 80 character quote limit and changes nothing if
  // the address is shorter.
  const Case cases[] = {
      {"302 " + tag + "0.6.5\n", true, "0.6.5", ""},
      {"302 " + tag + "123456.0.999999\r\n", true, "123456.0.999999", ""},
      {"302 " + kPage + "/releases", true, "", ""},
      {"302 " + tag + "1.2", false, "", "an unexpected redirect: \"" + tag + "1.2\""},
      {"302 " + tag + "1.2.3.4", false, "", "an unexpected redirect: \"" + tag + "1.2.3.4\""},
      {"302 " + tag + "1.2.3-beta", false, "", "an unexpected redirect: \"" + tag + "1.2.3-beta\""},
      {"302 " + tag + "1234567.2.3", false, "", "an unexpected redirect: \"" + (tag + "1234567.2.3").substr(0, 80) + "\""},
      {"302 " + tag + "1..3", false, "", "an unexpected redirect: \"" + tag + "1..3\""},
      {"302 https://elsewhere.test/releases", false, "", "an unexpected redirect: \"https://elsewhere.test/releases\""},
      {"200 ", false, "", "not a redirect: \"200 \""},
      {"", false, "", "not a redirect: \"\""},
      {long200, false, "", "not a redirect: \"" + long200.substr(0, 80) + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const kvl::net::Release r = kvl::net::ParseLatestRelease(c.answer);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(kvl::net::ReleasePageUrl("0.6.5"), kPage + "/releases/tag/v0.6.5");
}

TEST(OnlinePointer, FetchedThroughCurl) {
  FakeCurl curl("printf '# where the game goes online\\nserver=online.kvl-port.net\\n'");
  const kvl::net::OnlinePointer pointer = kvl::net::OnlineServerPointer({10, nullptr});
  EXPECT_TRUE(pointer.ok) << pointer.error;
  EXPECT_EQ(pointer.host, "online.kvl-port.net");
  Args expected = Fixed("5", "10");
  // With -f curl turns an HTTP error into exit code 22, so an error page is not parsed as a
  // pointer file. The 4096 is the same limit that ParseOnlinePointer puts on the text.
  expected.insert(expected.end(), {"-f", "--max-redirs", "0", "--max-filesize", "4096", kvl::net::kPointerAddress});
  EXPECT_EQ(curl.Seen(), expected);
  // Any other scheme would be refused by the --proto =https that goes with each run.
  EXPECT_EQ(std::string(kvl::net::kPointerAddress).rfind("https://", 0), 0u);

  FakeCurl missing("exit 22");
  const kvl::net::OnlinePointer failed = kvl::net::OnlineServerPointer({});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.host, "");
  EXPECT_EQ(failed.error, "curl failed (exit code 22)");
}

TEST(OnlinePointer, ParseOnlinePointer) {
  struct Case {
    std::string text;
    std::string host, error;  // host when good
  };
  // 69 characters; the message quotes the first 40, which are the two spaces, "server=" and 31 of
  // the a's.
  const std::string longLine = "  server=" + std::string(60, 'a');
  // Comments and blank lines count in the line numbers. Blanks and a carriage return are dropped
  // at a line's end but not at its start, and "server" is case-sensitive. A second server line is
  // refused even if it repeats the same host. The byte check covers comments too and gives the
  // first bad byte, 0xC3 as 195. The long text has 14 + 4096 = 4110 bytes, so it is refused
  // despite its good first line.
  const Case cases[] = {
      {"# the server\r\n\r\nserver=online.kvl-port.net\r\n", "online.kvl-port.net", ""},
      {"server=10.0.0.1 \t\n", "10.0.0.1", ""},
      {"server=::1", "::1", ""},
      {" server=a.test\n", "", "line 1 is not a comment or server=HOST: \" server=a.test\""},
      {"#\n" + longLine, "", "line 2 is not a comment or server=HOST: \"" + longLine.substr(0, 40) + "\""},
      {"server=a.test\n#\nserver=a.test\n", "", "more than one server line (line 3)"},
      {"server=\n", "", "line 1's server: no host"},
      {"\nserver=a.test:7000\n", "", "line 2's server: a port (the ports are the game's own)"},
      {"# caf\xc3\xa9\nserver=a.test", "", "a byte that is not printable ASCII (195)"},
      {"server=a.test\x7f", "", "a byte that is not printable ASCII (127)"},
      {"# only\n# comments\n", "", "no server line"},
      {"", "", "no server line"},
      {"server=a.test\n" + std::string(4096, '#'), "", "longer than 4096 bytes"},
      {"Server=a.test", "", "line 1 is not a comment or server=HOST: \"Server=a.test\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const kvl::net::OnlinePointer p = kvl::net::ParseOnlinePointer(c.text);
    // No host is expected with any failure, so an empty host in the table also means that ok is
    // false.
    EXPECT_EQ(p.ok, !c.host.empty());
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(Host, ValidHost) {
  const std::string label63(63, 'a');
  // Four labels of 63 and a dot between: 255; trimmed to 253 and 254.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // The last label grows to 62 characters, still within the 63 allowed, so only the total length
  // can be the reason for the refusal.
  const std::string name254 = name253 + "c";
  const std::string notName = "not a host name or an IP address";
  const std::string notV6 = "not an IPv6 address";
  const std::string port = "a port (the ports are the game's own)";
  struct Case {
    std::string host;
    std::string reason;  // empty: accepted
  };
  // One colon is reported as a port; with two or more the text is judged as IPv6, unless a scheme
  // or bracket explains it better. Names made only of numbers have to be a full IPv4 address
  // without leading zeros. An IPv4 tail counts as two of the eight IPv6 groups: six before it fit,
  // seven make nine. "::" has to stand for at least one group, so it may follow seven but not
  // eight. A leading dash is refused, which keeps a host from being read as an option.
  const Case cases[] = {
      {"", "no host"},
      {name253, ""},
      {name254, "longer than 253 characters"},
      {"localhost", ""},
      {"online.kvl-port.net", ""},
      {"A-1.example.TEST", ""},
      {"my_host", notName},
      {"-a.test", notName},
      {"a-.test", notName},
      {std::string(64, 'a') + ".test", notName},
      {"a.test.", notName},
      {"a..test", notName},
      {"1.2.3.256", notName},
      {"10.0.0.010", notName},
      {"1.2.3", notName},
      {"127.0.0.1", ""},
      {"0.0.0.0", ""},
      {"255.255.255.255", ""},
      {"https://a.test", "a scheme (only the host is written)"},
      {"a.test/x", "a path (only the host is written)"},
      {"[::1]", "brackets (an IPv6 address is written without them, and without a port)"},
      {"[::1]:7000", "brackets (an IPv6 address is written without them, and without a port)"},
      {"a.test:7000", port},
      {":1", port},
      {"::", ""},
      {"::1", ""},
      {"1::", ""},
      {"fe80::1:2", ""},
      {"2001:DB8:0:0:8:800:200C:417A", ""},
      {"::ffff:192.0.2.1", ""},
      {"1:2:3:4:5:6:192.0.2.1", ""},
      {"1:2:3:4:5:6:7:192.0.2.1", notV6},
      {"1:2:3:4:5:6:7", notV6},
      {"1:2:3:4:5:6:7:8:9", notV6},
      {"1::2::3", notV6},
      {":::", notV6},
      {"fe80::1%eth0", notV6},
      {"12345::1", notV6},
      {"1:2:3:4:5:6:7::", ""},
      {"1:2:3:4:5:6:7:8::", notV6},
      {"::1.2.3.4:5", notV6},
      {"a b", notName},
      {"a;rm -rf", notName},
      {"-oProxyCommand=x", notName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.substr(0, 60));
    // Filled beforehand so that a refusal which sets no reason fails the comparison below.
    std::string reason = "untouched";
    const bool ok = kvl::net::ValidHost(c.host, &reason);
    EXPECT_EQ(ok, c.reason.empty());
    if (!ok) {
      EXPECT_EQ(reason, c.reason);
    }
    // The reason is optional, and leaving it out must not change the verdict.
    EXPECT_EQ(kvl::net::ValidHost(c.host), ok);
  }
}

TEST(Host, ProjectDomain) {
  EXPECT_TRUE(kvl::net::InProjectDomain(kvl::net::kBuiltInServer));
  EXPECT_TRUE(kvl::net::InProjectDomain("eu.kvl-port.net"));
  EXPECT_TRUE(kvl::net::InProjectDomain("KVL-PORT.NET"));
  // The domain has to follow a dot or be the whole name, and it has to stand at the end, so
  // neither a longer word nor a further suffix passes.
  EXPECT_FALSE(kvl::net::InProjectDomain("evilkvl-port.net"));
  EXPECT_FALSE(kvl::net::InProjectDomain("kvl-port.net.evil.test"));
  EXPECT_FALSE(kvl::net::InProjectDomain("10.0.0.1"));
  EXPECT_FALSE(kvl::net::InProjectDomain(""));
}

}  // namespace
