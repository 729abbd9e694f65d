// The status field's looks, in particular the name of an opened recording.
#include "statusfield.h"

#include <QLineEdit>
#include <QtTest>

class StatusFieldTest : public QObject {
    Q_OBJECT
private slots:
    void fileName_data();
    void fileName();
    void applied();
};

void StatusFieldTest::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("recording") << "/data/profile_mm_20240101-101010.txt" << "profile_mm_20240101-101010";
    QTest::newRow("every .txt") << "/data/run.txt.old.txt" << "run.old";
    QTest::newRow("only the last part") << "/data.txt/a.ini.txt" << "a.ini";
    QTest::newRow("no folder") << "run1.txt" << "run1";
    QTest::newRow("other letter case stays") << "/d/RUN.TXT" << "RUN.TXT";
}

void StatusFieldTest::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    const StatusFieldLook look = statusFieldForFile(path);
    QCOMPARE(look.text, text);
    QCOMPARE(look.styleSheet, QStringLiteral("background-color: blue"));
}

void StatusFieldTest::applied()
{
    QLineEdit field;
    applyStatusField(&field, statusFieldLook(ConnectionStatus::Recording));
    QCOMPARE(field.text(), QStringLiteral("Recording..."));
    QCOMPARE(field.styleSheet(), QStringLiteral("background-color: green"));
    applyStatusField(&field, statusFieldLook(ConnectionStatus::Disconnected));
    QCOMPARE(field.text(), QStringLiteral("Disconnected"));
    QCOMPARE(field.styleSheet(), QStringLiteral("background-color: red"));
    // A long name shows from its start.
    applyStatusField(&field, statusFieldForFile("/data/profile_mm_20240101-101010.txt"));
    QCOMPARE(field.cursorPosition(), 0);
}

QTEST_MAIN(StatusFieldTest)
#include "tst_statusfield.moc"
