// Frames as values: the pool that lends them out again, the queue that
// carries them between threads, and the values a frame is recorded with.
#include "frame.h"
#include "framequeue.h"
#include "profilevalues.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

FramePtr numbered(FramePool& pool, uint64_t sequence)
{
    std::shared_ptr<Frame> frame = pool.take();
    frame->sequence = sequence;
    return frame;
}

} // namespace

class FramesTest : public QObject {
    Q_OBJECT
private slots:
    void poolLendsReleasedFramesAgain();
    void framesOutliveTheirPool();
    void queueHoldsTheProducerBackWhenFull();
    void closedQueueHandsOutWhatIsLeft();
    void everyFrameCrossesThreadsInOrder();
    void productPointsFollowTheRun_data();
    void productPointsFollowTheRun();
    void productTextStopsAtItsZero();
};

void FramesTest::poolLendsReleasedFramesAgain()
{
    FramePool pool(Frame::Kind::Profile);
    const Frame* first = nullptr;
    {
        std::shared_ptr<Frame> frame = pool.take();
        first = frame.get();
        frame->points = 17;
        frame->isInteger = false;
        frame->sequence = 9;
    }
    std::shared_ptr<Frame> again = pool.take();
    QCOMPARE(again.get(), first);
    // Nothing of the earlier frame shows through.
    QCOMPARE(again->points, 0);
    QVERIFY(again->isInteger);
    QCOMPARE(again->sequence, uint64_t(0));

    // Held frames are never lent out twice.
    std::shared_ptr<Frame> other = pool.take();
    QVERIFY(other.get() != again.get());
    QCOMPARE(pool.allocated(), size_t(2));
    QVERIFY(other->intX && other->intZ && other->floatX && other->floatZ && other->pointBytes);
    QVERIFY(!other->pixels);

    FramePool products(Frame::Kind::Product);
    const std::shared_ptr<Frame> product = products.take();
    QVERIFY(product->floatX && product->pointBytes && !product->intX);
    FramePool images(Frame::Kind::Image);
    QVERIFY(images.take()->pixels);
}

void FramesTest::framesOutliveTheirPool()
{
    FramePtr kept;
    {
        FramePool pool(Frame::Kind::Image);
        std::shared_ptr<Frame> frame = pool.take();
        frame->width = 3;
        frame->pixels[2] = 42;
        kept = frame;
    }
    QCOMPARE(kept->width, 3);
    QCOMPARE(int(kept->pixels[2]), 42);
    kept.reset(); // freed, not put back on a pool that is gone (the sanitizer build would tell)
}

void FramesTest::queueHoldsTheProducerBackWhenFull()
{
    FramePool pool(Frame::Kind::Profile);
    FrameQueue queue(2);
    QVERIFY(queue.put(numbered(pool, 0)));
    QVERIFY(queue.put(numbered(pool, 1)));

    std::atomic<bool> third{false};
    std::thread producer([&] {
        third = queue.put(numbered(pool, 2));
    });
    // It waits for room, and nothing is dropped meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(queue.fullWaits(), uint64_t(1), 5000);
    QTest::qWait(50);
    QVERIFY(!third);
    QCOMPARE(queue.size(), size_t(2));

    FramePtr frame;
    QVERIFY(queue.take(frame));
    QCOMPARE(frame->sequence, uint64_t(0));
    producer.join();
    QVERIFY(third);
    for (uint64_t expected : {1, 2}) {
        QVERIFY(queue.take(frame));
        QCOMPARE(frame->sequence, expected);
    }
    QCOMPARE(queue.mostQueued(), size_t(2));
}

void FramesTest::closedQueueHandsOutWhatIsLeft()
{
    FramePool pool(Frame::Kind::Profile);
    FrameQueue queue(1);
    QVERIFY(queue.put(numbered(pool, 5)));
    // A producer waiting on a full queue is let go by the close, refused.
    std::atomic<int> refused{-1};
    std::thread producer([&] { refused = queue.put(numbered(pool, 6)) ? 0 : 1; });
    QTRY_COMPARE_WITH_TIMEOUT(queue.fullWaits(), uint64_t(1), 5000);
    queue.close();
    producer.join();
    QCOMPARE(refused.load(), 1);

    FramePtr frame;
    QVERIFY(queue.take(frame));
    QCOMPARE(frame->sequence, uint64_t(5));
    QVERIFY(!queue.take(frame));
    QVERIFY(!queue.put(numbered(pool, 7)));

    queue.reopen();
    QVERIFY(queue.put(numbered(pool, 8)));
    QVERIFY(queue.take(frame));
    QCOMPARE(frame->sequence, uint64_t(8));
}

// A fast producer, a consumer that is slower now and then, a small queue:
// every frame arrives once, in order, and the pool stays as small as the
// frames held at once.
void FramesTest::everyFrameCrossesThreadsInOrder()
{
    constexpr uint64_t kFrames = 3000;
    FramePool pool(Frame::Kind::Profile);
    FrameQueue queue(8);
    std::vector<uint64_t> seen;
    std::thread consumer([&] {
        FramePtr frame;
        while (queue.take(frame)) {
            seen.push_back(frame->sequence);
            if (frame->floatX[0] != float(frame->sequence))
                seen.push_back(UINT64_MAX); // a frame written after it was queued
            if (frame->sequence % 500 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (uint64_t i = 0; i < kFrames; ++i) {
        std::shared_ptr<Frame> frame = pool.take();
        frame->sequence = i;
        frame->floatX[0] = float(i);
        QVERIFY(queue.put(std::move(frame)));
    }
    queue.close();
    consumer.join();

    QCOMPARE(seen.size(), size_t(kFrames));
    for (uint64_t i = 0; i < kFrames; ++i)
        QCOMPARE(seen[size_t(i)], i);
    QVERIFY(queue.fullWaits() > 0);
    // The queue's frames, the one being taken and the one being filled.
    QVERIFY2(pool.allocated() <= queue.capacity() + 2, qPrintable(QString::number(pool.allocated())));
}

void FramesTest::productPointsFollowTheRun_data()
{
    QTest::addColumn<int>("runMode");
    QTest::addColumn<QVector<double>>("x");
    QTest::newRow("product run: inside the region") << 9 << QVector<double>{-20, 0, 20};
    QTest::newRow("another run: zeros") << 4 << QVector<double>{0, 0, 0};
}

// A product frame is recorded with the values the product display draws.
void FramesTest::productPointsFollowTheRun()
{
    QFETCH(int, runMode);
    QFETCH(QVector<double>, x);
    FramePool pool(Frame::Kind::Product);
    std::shared_ptr<Frame> frame = pool.take();
    const float xs[] = {-20.0f, 20.5f, 20.0f};
    const float zs[] = {5.0f, 50.0f, 150.0f};
    std::memcpy(frame->floatX.get(), xs, sizeof xs);
    std::memcpy(frame->floatZ.get(), zs, sizeof zs);
    frame->points = 3;
    frame->isInteger = false;
    const MillimetreRoi roi{-20, 0, 40, 100};

    ProfilePoints viaFrame;
    convertFrame(*frame, runMode, roi, viaFrame);
    QCOMPARE(viaFrame.x, x);
    ProfilePoints direct;
    convertProfile(frame->profile(), productPointsMode(runMode), roi, direct);
    QCOMPARE(viaFrame.x, direct.x);
    QCOMPARE(viaFrame.z, direct.z);
}

void FramesTest::productTextStopsAtItsZero()
{
    FramePool pool(Frame::Kind::Product);
    std::shared_ptr<Frame> frame = pool.take();
    const char text[] = "Phi=1 Error=0 DiffAngle=90.0 ";
    std::memcpy(frame->pointBytes.get(), text, sizeof text);
    QCOMPARE(frame->productText(), QByteArray(text));
}

QTEST_GUILESS_MAIN(FramesTest)
#include "tst_frames.moc"
