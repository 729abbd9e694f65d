// Replays a fuzz target's corpus, one test row per file, so every input that
// ever mattered stays a regression test in the normal build.
//   fuzz_<target> CORPUS_FOLDER [Qt Test options]
// The folder is an argument rather than compiled in, so that this file is
// compiled once for every target, to the same object in every clone.
#include "fuzzcheck.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

QString corpusFolder;

} // namespace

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
        const QDir corpus(corpusFolder);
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

int main(int argc, char* argv[])
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [Qt Test options]\n", argv[0]);
        return 2;
    }
    corpusFolder = QString::fromLocal8Bit(argv[1]);
    // Qt Test sees the program's name and its own options.
    argv[1] = argv[0];
    int testArgc = argc - 1;
    char** testArgv = argv + 1;
    QCoreApplication app(testArgc, testArgv);
    CorpusReplay replay;
    return QTest::qExec(&replay, testArgc, testArgv);
}

#include "corpusreplay.moc"
