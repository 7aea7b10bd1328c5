// The console programs as a Russian-reading operator runs them: ru_RU.UTF-8 and the build's
// compiled catalogues in the place the programs look for them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test-support.h"

namespace {

using testing_support::RunResult;
using testing_support::ServerOptions;
using testing_support::TestServer;
using Environment = std::map<std::string, std::optional<std::string>>;

// Runs a built program under ru_RU.UTF-8 with the catalogues of this build standing in for the
// machine's, where the programs look for them.
RunResult run_in_russian(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, Environment env) {
    std::vector<std::string> argv{testing_support::bin_dir() + "/" + program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env["LOCPATH"] = TEST_LOCALE_DIR;
    env["LC_ALL"] = "ru_RU.UTF-8";
    env["LANGUAGE"] = std::nullopt;
    testing_support::ProcessOptions options;
    options.env = env;
    options.stdin_text = input;
    options.folders = {{CATALOGUE_DIR, "/usr/share/locale"}};
    return testing_support::ChildProcess(argv, options).finish(120);
}

// The display column at which `field` begins in the line (0 when it begins the line).
int display_column(const std::string& line, const std::string& field) {
    std::size_t at = line.find(field);
    EXPECT_NE(std::string::npos, at) << field << " not in: " << line;
    std::string before = line.substr(0, at);
    std::wstring wide(before.size() + 1, L'\0');
    std::size_t count = std::mbstowcs(wide.data(), before.c_str(), wide.size());
    if (count == static_cast<std::size_t>(-1)) {
        ADD_FAILURE() << "not valid UTF-8: " << line;
        return -1;
    }
    return wcswidth(wide.c_str(), count);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Owner and name in Cyrillic and in double-width characters, each longer than its column; the
// third job has no name and no copy count, so the run asks for the name. The fourth is listed
// but already marked, so the check refuses it.
const char* const kRussianJobs = R"(
job
job-id integer 51
job-name name "Квартальный отчёт, третий квартал"
job-originating-user-name name "Александра.Константинопольская"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job-k-octets integer 3
copies integer 1
mac-job-mac text "s2:c1"
job
job-id integer 52
job-name name "x報告書報告書報告書報告書"
job-originating-user-name name "ли"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
job-k-octets integer 7
copies integer 2
mac-job-mac text "s1:c0"
job
job-id integer 53
job-originating-user-name name "jmartin"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-mac text "s3:c0"
job
job-id integer 60
job-name name "Уже промаркировано"
job-originating-user-name name "anna"
job-printer-uri uri "ipp://localhost/printers/secret"
job-state enum 4
mac-job-mac text "s1:c0"
mac-job-derive integer 61
)";

// Cut whole characters at a time to 21 and 24 display columns; the double-width character that
// no longer fits leaves one blank in its place. A job without a name is untitled in Russian too.
const char* const kRussianListing =
    "\n"
    "    Номер   Владелец                          Название                             Размер \n"
    "    51      Александра.Константин Квартальный отчёт, трети 3072 байт\n"
    "    52      ли                    x報告書報告書報告書報告  7168 байт\n"
    "    53      jmartin               без названия             0 байт\n"
    "    60      anna                  Уже промаркировано       0 байт\n";

TEST(RussianRun, MarkingRunSpeaksRussianAndKeepsTheColumns) {
    ServerOptions options;
    options.fixture = kRussianJobs;
    TestServer server(options);
    RunResult run = run_in_russian(
        "quillan-bin", {},
        "53\nГодовой отчёт\nИНВ-117\n+7 495 555-01-42\nРМ-0417\nорг@пример.рф^архив@пример.рф\n",
        server.client_env());

    std::string want = std::string(kRussianListing) +
                       "Номер задания для маркировки: Запись мандатных атрибутов задания...\n"
                       "У задания нет атрибута «job-name» (имя задания).\n"
                       "Введите имя задания с номером 53: "
                       "Введите учётный номер документа: "
                       "Введите телефон владельца задания: "
                       "Введите номер рабочего места: "
                       "Введите список рассылки, адреса через «^»: "
                       "Маркировка задания 53 — ждите...\n"
                       "Производные задания:\n"
                       "Номера производных заданий: 61 62\n";
    EXPECT_EQ(want, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.status);

    // The same layout measured on the screen: each heading and each field starts at the display
    // column it starts at in an untranslated run, whatever bytes its letters take.
    ASSERT_NE(nullptr, std::setlocale(LC_CTYPE, "C.UTF-8"));
    std::vector<std::string> table = lines_of(run.out);
    ASSERT_LE(6u, table.size());
    EXPECT_EQ(4, display_column(table[1], "Номер"));
    EXPECT_EQ(12, display_column(table[1], "Владелец"));
    EXPECT_EQ(46, display_column(table[1], "Название"));
    EXPECT_EQ(83, display_column(table[1], "Размер"));
    const struct {
        std::string owner, name, size;
    } kRows[] = {{"Александра", "Квартальный", "3072 байт"},
                 {"ли", "x報告書", "7168 байт"},
                 {"jmartin", "без названия", "0 байт"},
                 {"anna", "Уже", "0 байт"}};
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
        const std::string& line = table[row + 2];
        EXPECT_EQ(12, display_column(line, kRows[row].owner)) << line;
        EXPECT_EQ(34, display_column(line, kRows[row].name)) << line;
        EXPECT_EQ(59, display_column(line, kRows[row].size)) << line;
    }
    std::setlocale(LC_CTYPE, "C");
}

// At a terminal the prompts read as on a pipe, in UTF-8, and a Cyrillic answer is edited a
// letter at a time: Left moves over one letter, not one byte.
TEST(RussianRun, PromptsAndEditingAtATerminal) {
    ServerOptions options;
    options.fixture = kRussianJobs;
    options.faults = {"Rode-Rir=status:0x0400"};
    TestServer server(options);
    Environment env = server.client_env();
    env["LOCPATH"] = TEST_LOCALE_DIR;
    env["LC_ALL"] = "ru_RU.UTF-8";
    env["LANGUAGE"] = std::nullopt;
    env["TERM"] = "xterm";
    testing_support::ProcessOptions process;
    process.env = env;
    process.terminal_io = true;
    process.folders = {{CATALOGUE_DIR, "/usr/share/locale"}};
    testing_support::ChildProcess console({testing_support::bin_dir() + "/quillan-bin"}, process);
    const std::string kLeft = "\x1b[D";
    const std::pair<std::string, std::string> kTyping[] = {
        {"Номер задания для маркировки: ", "53\r"},
        // Nine letters back from the end: between "Год" and "вой".
        {"Введите имя задания с номером 53: ", "Годвой отчёт" + std::string() + kLeft + kLeft +
                                                   kLeft + kLeft + kLeft + kLeft + kLeft + kLeft +
                                                   kLeft + "о\r"},
        {"Введите учётный номер документа: ", "ИНВ-117\r"},
        {"Введите телефон владельца задания: ", "+7 495\r"},
        {"Введите номер рабочего места: ", "РМ-1\r"},
        {"Введите список рассылки, адреса через «^»: ", "орг@пример.рф\r"},
    };
    for (const auto& [prompt, keys] : kTyping) {
        ASSERT_TRUE(console.wait_for_output(prompt, 60) && console.wait_for_key_by_key_input(60))
            << "no prompt " << prompt;
        EXPECT_TRUE(console.type(keys));
    }
    RunResult run = console.finish(60);
    EXPECT_EQ(255, run.status);  // the marking request is refused: the run ends after it
    bool named = false;
    for (const auto& request : server.requests()) {
        if (request.operation == 0x0014) {
            const auto* name = request.find("job-name");
            ASSERT_NE(nullptr, name);
            EXPECT_EQ(std::vector<std::string>{"Годовой отчёт"}, name->values);
            named = true;
        }
    }
    EXPECT_TRUE(named);
}

// Under the C locale the editor reads UTF-8 and nothing else changes: the messages keep the
// language the C locale gives them (LANGUAGE is not looked at there), and the listing keeps its
// cut by bytes, exactly as through a pipe; a Cyrillic answer is edited a letter at a time.
TEST(RussianRun, TheCLocaleAtATerminalChangesOnlyTheEditor) {
    ServerOptions options;
    options.fixture = kRussianJobs;
    options.faults = {"Rode-Rir=status:0x0400"};
    Environment env;
    env["LOCPATH"] = TEST_LOCALE_DIR;
    env["LC_ALL"] = "C";
    env["LANGUAGE"] = "ru";
    env["TERM"] = "xterm";
    std::string piped_listing;
    {
        TestServer server(options);
        Environment piped = env;
        for (const auto& [name, value] : server.client_env()) {
            piped[name] = value;
        }
        testing_support::ProcessOptions process;
        process.env = piped;
        process.folders = {{CATALOGUE_DIR, "/usr/share/locale"}};
        RunResult run =
            testing_support::ChildProcess({testing_support::bin_dir() + "/quillan-bin"}, process)
                .finish(60);
        piped_listing = run.out.substr(0, run.out.find("Choose job ID to mark: "));
        ASSERT_NE(std::string::npos, run.out.find("Choose job ID to mark: ")) << run.out;
    }
    TestServer server(options);
    for (const auto& [name, value] : server.client_env()) {
        env[name] = value;
    }
    testing_support::ProcessOptions process;
    process.env = env;
    process.terminal_io = true;
    process.folders = {{CATALOGUE_DIR, "/usr/share/locale"}};
    testing_support::ChildProcess console({testing_support::bin_dir() + "/quillan-bin"}, process);
    const std::pair<std::string, std::string> kTyping[] = {
        {"Choose job ID to mark: ", "53\r"},
        {"Enter name for job with ID 53: ", "Годовой отчёт!\x7f\x7fт\x1b[D\x1b[C\r"},
        {"Enter MAC inventory number: ", "1\r"},
        {"Enter job owner phone: ", "2\r"},
        {"Enter workplace ID: ", "3\r"},
        {"Enter distribution list, addresses separated by '^': ", "4\r"},
    };
    for (const auto& [prompt, keys] : kTyping) {
        ASSERT_TRUE(console.wait_for_output(prompt, 60)) << "no prompt " << prompt;
        EXPECT_TRUE(console.type(keys));
    }
    RunResult run = console.finish(60);
    EXPECT_EQ(255, run.status);
    EXPECT_EQ("Error while requesting: client-error-bad-request.\n", run.err);
    // The terminal shows each line end as CR LF.
    std::string listing = run.out.substr(0, run.out.find("\x1b[?2004h"));
    for (std::size_t at; (at = listing.find("\r\n")) != std::string::npos;) {
        listing.replace(at, 2, "\n");
    }
    EXPECT_EQ(piped_listing, listing);
    bool named = false;
    for (const auto& request : server.requests()) {
        if (request.operation == 0x0014) {
            const auto* name = request.find("job-name");
            ASSERT_NE(nullptr, name);
            EXPECT_EQ(std::vector<std::string>{"Годовой отчёт"}, name->values);
            named = true;
        }
    }
    EXPECT_TRUE(named);
}

// A loopback port that refuses connections while this lives: bound, so nothing else takes it,
// but never listened on.
class ClosedPort {
  public:
    ClosedPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&address), length));
        EXPECT_EQ(0, getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length));
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Failure lines in Russian, with the library's reason where the message places it.
TEST(RussianRun, FailuresAreReportedInRussian) {
    ServerOptions options;
    options.fixture = kRussianJobs;
    TestServer server(options);
    ClosedPort closed;
    Environment unreachable{{"CUPS_SERVER", closed.address()}, {"HOME", "/nonexistent"}};

    RunResult refused = run_in_russian("quillan-bin", {}, "60\n", server.client_env());
    EXPECT_EQ("Задание уже промаркировано.\n", refused.err);
    EXPECT_EQ(255, refused.status);

    RunResult no_id = run_in_russian("quillan-bin", {}, "шестьдесят\n", server.client_env());
    EXPECT_EQ(
        "Номер задания должен быть числом от 0 до 2147483647; ни одно задание не "
        "промаркировано.\n",
        no_id.err);
    EXPECT_EQ(255, no_id.status);

    RunResult copies =
        run_in_russian("vesker", {"-s", "53", "copies=два"}, "", server.client_env());
    EXPECT_EQ(
        "Ошибка разбора атрибутов: copies=два: не целое число от -2147483648 до 2147483647.\n",
        copies.err);
    EXPECT_EQ(1, copies.status);

    RunResult console = run_in_russian("quillan-bin", {}, "", unreachable);
    const std::string console_prefix = "Не удалось подключиться к серверу:";
    EXPECT_EQ(0u, console.err.rfind(console_prefix, 0)) << console.err;
    EXPECT_LT(console_prefix.size() + 1, console.err.size()) << console.err;
    EXPECT_EQ("", console.out);
    EXPECT_EQ(1, console.status);

    // The library's reason comes first; the translated message follows it.
    RunResult tool = run_in_russian("vesker", {"42"}, "", unreachable);
    const std::string tool_suffix = ": не удалось подключиться к серверу.\n";
    ASSERT_LT(tool_suffix.size(), tool.err.size()) << tool.err;
    EXPECT_EQ(tool_suffix, tool.err.substr(tool.err.size() - tool_suffix.size()));
    EXPECT_EQ(1, tool.status);
}

// The usage text keeps its option names and tab stops; only the words are Russian.
TEST(RussianRun, VeskerUsageInRussian) {
    RunResult help = run_in_russian("vesker", {"--help"}, "", {});
    EXPECT_EQ(
        "Использование: vesker [ПАРАМЕТР]... [атрибуты...]\n"
        "Параметры:\n"
        "\t--host, -H\tсервер печати\n"
        "\t--mark, -m\tотправить команду маркировки\n"
        "\t--ssl, -E\tшифровать соединение (SSL)\n"
        "\t--set, -s\tзаписать атрибуты\n"
        "\t--query, -q\tпоказать атрибуты\n"
        "\t--job, -j\tномер задания\n"
        "\t--version, -v\tпоказать версию\n"
        "Атрибуты:\n"
        "\tимя[=значение]\tдля записи\n"
        "Или:\n"
        "\t[имя]\t\tдля просмотра\n"
        "\t--wait, -w\tс -m: дождаться производных заданий\n",
        help.out);
    EXPECT_EQ(0, help.status);

    // What was wrong comes first, then the hint.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } kMisuses[] = {
        {{}, "Номер задания не указан.\n"},
        {{"-w", "42"},
         "Ключ --wait требует --mark: производные задания бывают только у промаркированного "
         "задания.\n"},
        {{"12abc"}, "Неверный номер задания «12abc»: только цифры, не больше 2147483647.\n"},
        {{"-j", "x"}, "Неверный номер задания «x»: только цифры, не больше 2147483647.\n"},
    };
    for (const auto& [arguments, err] : kMisuses) {
        RunResult misuse = run_in_russian("vesker", arguments, "", {});
        EXPECT_EQ(err + "Подробнее: «vesker --help».\n", misuse.err);
        EXPECT_EQ(1, misuse.status);
    }
}

}  // namespace
