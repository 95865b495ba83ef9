#pragma once
// Records when the link calls the program's wait function, for the tests of its waits.
//
//   WaitCalls calls;                      // installed; removed again at the end of scope
//   double start = Timer(); ...a wait...; double end = Timer();
//   EXPECT_LT(calls.LongestGap(start, end), 0.05);
#include "orlix/link/transport.h"
#include "platform/utility.h"

#include <algorithm>
#include <functional>
#include <vector>

class WaitCalls {
  public:
    // `also` runs in every call, after its time is noted.
    explicit WaitCalls(std::function<void()> also = nullptr) {
        Also() = std::move(also);
        Times().clear();
        Orlix_UstawFunkcjeCzekania(Record);
    }
    ~WaitCalls() {
        Orlix_UstawFunkcjeCzekania(nullptr);
        Also() = nullptr;
    }
    WaitCalls(const WaitCalls&) = delete;
    WaitCalls& operator=(const WaitCalls&) = delete;

    size_t count() const { return Times().size(); }
    // The longest stretch between from, the calls and to without a call.
    double LongestGap(double from, double to) const {
        double longest = 0, last = from;
        for (double t : Times()) {
            longest = std::max(longest, t - last);
            last = t;
        }
        return std::max(longest, to - last);
    }

  private:
    static std::vector<double>& Times() {
        static std::vector<double> times;
        return times;
    }
    static std::function<void()>& Also() {
        static std::function<void()> also;
        return also;
    }
    static void Record() {
        Times().push_back(Timer());
        if (Also()) Also()();
    }
};
