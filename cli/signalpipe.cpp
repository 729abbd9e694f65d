/*
 * Turns SIGINT and SIGTERM into the received Qt signal through a self-pipe. The constructor
 * creates a nonblocking pipe, installs onSignal for both signals and watches the pipe's read end
 * with a socket notifier. When the notifier fires, readPipe drains the pipe. The pipe ends and the
 * first signal's number live in file-scope globals that the handler and the object share, and
 * pending() reads that number before the loop runs.
 */
#include "signalpipe.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_first{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");

void onSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    // Only the first signal is kept, because the exchange succeeds only while the stored value is
    // still 0.
    g_first.compare_exchange_strong(none, signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal the loop has yet to read.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent)
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and waits carry on; the loop ends the program.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalPipe::readPipe);
}

SignalPipe::~SignalPipe()
{
    if (!m_notifier)
        return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int SignalPipe::pending()
{
    return g_first.load();
}

void SignalPipe::readPipe()
{
    unsigned char byte = 0;
    while (read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}
