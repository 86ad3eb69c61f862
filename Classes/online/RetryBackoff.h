#pragma once

// The wait before a failed request is sent again: 1 s, then twice the last wait, at most 60 s,
// back to 1 s after a success. A server that is down gets a request a minute, not hundreds a
// second.
class RetryBackoff {
  public:
    static constexpr float kFirstSeconds = 1;
    static constexpr float kLongestSeconds = 60;

    // The wait before the next retry (and the one after it will be longer).
    float next();
    void reset() { last_ = 0; }
    float last() const { return last_; }

  private:
    float last_ = 0;
};
