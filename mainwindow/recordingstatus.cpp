/*
 * Builds the status bar texts for a recording from a RecordingProgress: the running line, the
 * closing summary, a receive timestamp and the m:ss elapsed time, all translated through the
 * context Tavilon.
 */
#include "recordingstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Tavilon", text);
}

QString number(qint64 value)
{
    return QString::number(value);
}

// ", 3 failed" for a measured recording.
QString measuredText(const RecordingProgress& progress)
{
    // An unmeasured recording appends nothing. A failed CSV replaces the failed-profile count.
    if (!progress.measured)
        return QString();
    if (progress.measuringFailed)
        return tr(", measuring failed");
    return tr(", %1 failed").arg(number(progress.failedProfiles));
}

} // namespace

QString elapsedText(qint64 ms)
{
    // A negative time counts as 0:00. For example, 125400 ms gives 125 s, printed as 2:05.
    const qint64 seconds = qMax<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString recordingProgressText(const RecordingProgress& progress)
{
    const QString name = QFileInfo(progress.path).fileName();
    const QString elapsed = elapsedText(progress.elapsedMs);
    const QString measured = measuredText(progress);
    // The write failure is checked before the limit, so a failure at the limit still reads as
    // failed.
    if (progress.failed)
        return tr("Recording %1: writing failed after %2 profiles, %3").arg(name, number(progress.saved), elapsed)
               + measured;
    // The test is >= rather than ==, so a saved count past the limit also reads as reached.
    if (progress.saved >= progress.limit)
        return tr("Recording %1: limit of %2 profiles reached, %3").arg(name, number(progress.limit), elapsed)
               + measured;
    return tr("Recording %1: %2 of %3 profiles, %4").arg(name, number(progress.saved), number(progress.limit), elapsed)
           + measured;
}

QString recordingSummaryText(const RecordingProgress& progress)
{
    // In one go: a path may hold "%1" itself.
    // Received and discarded belong together; the measuring comes last.
    QString text = tr("%1 profiles written to %2, %3 received")
                       .arg(number(progress.saved), progress.path, number(progress.received));
    if (progress.discardedAtStop > 0)
        text += tr(", %1 discarded at Stop").arg(number(progress.discardedAtStop));
    text += measuredText(progress);
    return progress.failed ? text + tr(" (writing failed)") : text;
}

QString receiveTimeText(qint64 ns)
{
    // Floor division, so a time before the epoch stays in order.
    const qint64 us = ns >= 0 ? ns / 1000 : -((-ns + 999) / 1000);
    const qint64 ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    return tr("Received %1%2")
        .arg(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
        .arg(us - ms * 1000, 3, 10, QLatin1Char('0'));
}
