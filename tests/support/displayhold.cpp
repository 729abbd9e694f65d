// Holds a connection to the X display for as long as the test run that
// started it, so that the display's server never resets during the run.
//
// An X server started without -noreset (as xvfb-run starts it) resets
// whenever its last client leaves: between two window tests run one after the
// other, or when two parallel ones happen to end together. A test that
// connects during the reset fails at start with "could not connect to
// display". With one client always connected the server never resets.
//
//   orvane-displayhold
//
// connects (retrying through a reset in progress), detaches, and returns once
// the connection stands. The holder ends when the process that started it
// ends (CTest), when the server goes away, or on SIGTERM.
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kConnectPatienceMs = 20000;
constexpr int kWatchIntervalMs = 200;

xcb_connection_t* connectPatiently(const char* display, std::string_view* failure)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        if (!xcb_connection_has_error(connection))
            return connection;
        xcb_disconnect(connection);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > kConnectPatienceMs) {
            *failure = "no connection";
            return nullptr;
        }
        usleep(50 * 1000);
    }
}

} // namespace

int main()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "orvane-displayhold: DISPLAY is not set; run the tests under xvfb-run "
                             "(for example: xvfb-run -a ctest --test-dir build)\n");
        return 1;
    }
    const pid_t starter = getppid();

    int ready[2];
    if (pipe(ready) != 0) {
        std::perror("orvane-displayhold: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("orvane-displayhold: fork");
        return 1;
    }
    if (child > 0) {
        // The starter waits for the holder's word: connected, or why not.
        close(ready[1]);
        char answer[128] = {};
        ssize_t got = 0;
        while ((got = read(ready[0], answer, sizeof answer - 1)) < 0 && errno == EINTR) {
        }
        if (got > 0 && std::strcmp(answer, "ok") == 0) {
            std::printf("orvane-displayhold: holding display %s (process %d)\n", display, int(child));
            return 0;
        }
        std::fprintf(stderr, "orvane-displayhold: cannot connect to display %s: %s\n", display,
                     got > 0 ? answer : "the holder ended");
        return 1;
    }

    // The holder: a session of its own, its output nowhere, so that the test
    // runner does not wait for it.
    close(ready[0]);
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            close(null);
    }
    std::string_view failure;
    xcb_connection_t* connection = connectPatiently(display, &failure);
    if (!connection) {
        (void)!write(ready[1], failure.data(), failure.size());
        return 1;
    }
    (void)!write(ready[1], "ok", 2);
    close(ready[1]);

    // No events are asked for: the connection only becomes readable when the
    // server goes away.
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (kill(starter, 0) == 0 || errno == EPERM) {
        const int n = poll(&watched, 1, kWatchIntervalMs);
        if (n > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR))) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            std::free(event);
            if (xcb_connection_has_error(connection))
                break;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
