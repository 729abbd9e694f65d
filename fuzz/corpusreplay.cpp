// Replays a fuzz target's corpus, one test row per file, so every input that
// ever mattered stays a regression test in the normal build.
#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <memory>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

class CorpusReplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char** argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
    }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(ORVANE_FUZZ_CORPUS));
        const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
        // A wrong path must not pass as an empty corpus.
        QVERIFY2(!names.isEmpty(), qPrintable(corpus.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        const QByteArray bytes = file.readAll();
        // A copy of exactly the input's size, as libFuzzer hands it over, so a
        // read past the end is caught under the sanitizers.
        const size_t size = size_t(bytes.size());
        std::unique_ptr<uint8_t[]> input(new uint8_t[size ? size : 1]);
        std::memcpy(input.get(), bytes.constData(), size);
        QCOMPARE(LLVMFuzzerTestOneInput(input.get(), size), 0);
    }
};

QTEST_GUILESS_MAIN(CorpusReplay)
#include "corpusreplay.moc"
