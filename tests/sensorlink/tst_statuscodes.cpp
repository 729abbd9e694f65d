// The operator's reading of the link's status codes.
#include "statuscodes.h"

#include <QSet>
#include <QtTest>

#include <iterator>

// Each text must name its code's meaning for the operator: the table checks a key phrase per code,
// and the second test checks that every known code has a wording of its own.
class StatusCodesTest : public QObject {
    Q_OBJECT
private slots:
    void meaning_data();
    void meaning();
    void everyCodeReadsDifferently();
};

void StatusCodesTest::meaning_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");

    // The phrase for ReplyBothDiffer is the one an operator sees when the sensor stays silent, so
    // this row ties that code to a missing answer.
    QTest::newRow("no answer") << LinkStatus::ReplyBothDiffer << "did not answer within about one second";
    QTest::newRow("other command") << LinkStatus::ReplyParIdDiffers << "different command";
    QTest::newRow("earlier request") << LinkStatus::ReplyHostCntDiffers << "earlier request";
    QTest::newRow("not sent") << LinkStatus::SendIncomplete << "could not be sent";
    QTest::newRow("no marker") << LinkStatus::MarkerNotFound << "ended";
    QTest::newRow("too large") << LinkStatus::NoMemory << "more data than any frame holds";
    QTest::newRow("broken header") << LinkStatus::HeaderIncomplete << "inside a message header";
    QTest::newRow("broken payload") << LinkStatus::PayloadInterrupted << "inside a message";
    QTest::newRow("refused") << LinkStatus::ConnectFailed << "could not be reached";
    QTest::newRow("unresolved") << LinkStatus::HostNotFound << "could not be resolved";
    // Codes outside the known set, negative or positive, fall back to one generic text that
    // carries the number itself.
    QTest::newRow("unknown code") << -4242 << "unknown code -4242";
    QTest::newRow("positive code") << 7 << "unknown code 7";
}

void StatusCodesTest::meaning()
{
    QFETCH(int, code);
    QFETCH(QString, says);
    // Only a substring is required, so the surrounding wording may change; on failure the whole
    // text is printed.
    QVERIFY2(statusCodeMeaning(code).contains(says), qPrintable(statusCodeMeaning(code)));
}

void StatusCodesTest::everyCodeReadsDifferently()
{
    // Fifteen codes, Ok included; a code added to LinkStatus is only covered once it is listed
    // here.
    const int codes[] = {LinkStatus::Ok, LinkStatus::ReplyParIdDiffers, LinkStatus::ReplyHostCntDiffers,
                         LinkStatus::ReplyBothDiffer, LinkStatus::ProfileModeUnknown, LinkStatus::FrameUnexpected,
                         LinkStatus::FrameRefused, LinkStatus::NoMessageWaiting, LinkStatus::SendIncomplete,
                         LinkStatus::MarkerNotFound, LinkStatus::NoMemory, LinkStatus::ConnectFailed,
                         LinkStatus::HostNotFound, LinkStatus::HeaderIncomplete, LinkStatus::PayloadInterrupted};
    QSet<QString> meanings;
    for (int code : codes) {
        const QString meaning = statusCodeMeaning(code);
        // The generic fallback is the one text that contains its code's digits, so a known code
        // whose text holds its own number fails here.
        QVERIFY2(!meaning.contains(QString::number(code)), qPrintable(meaning)); // not the generic text
        meanings.insert(meaning);
    }
    // Equal texts collapse in the set: if two of the fifteen codes shared a wording, the set would
    // hold 14 and this comparison would fail.
    QCOMPARE(meanings.size(), int(std::size(codes)));
}

QTEST_GUILESS_MAIN(StatusCodesTest)
#include "tst_statuscodes.moc"
