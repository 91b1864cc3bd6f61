#include "framework/staticfiles/reader_writer_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace larch::staticfiles {
namespace {

TEST(ReaderWriterGuard, ReadersNeverSeeAWriteHalfDone) {
  ReaderWriterGuard guard;
  long first = 0;
  long second = 0;
  std::atomic<bool> torn = false;
  std::atomic<long> reads = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 20000; ++n) {
        SharedHold hold(guard);
        if (first != second) torn = true;
        ++reads;
      }
    });
  }
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) {
        std::lock_guard writing(guard);
        ++first;
        std::this_thread::yield();
        ++second;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(first, 4000);
  EXPECT_EQ(second, 4000);
  EXPECT_EQ(reads.load(), 6 * 20000);
}

TEST(ReaderWriterGuard, AWriterWaitsForTheReadersItFinds) {
  ReaderWriterGuard guard;
  SharedHold reading(guard);
  std::atomic<bool> written = false;
  std::thread writer([&] {
    std::lock_guard writing(guard);
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(written.load());
  reading.release();
  writer.join();
  EXPECT_TRUE(written.load());
}

}  // namespace
}  // namespace larch::staticfiles
