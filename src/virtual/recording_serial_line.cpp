/*
 * Records what the program sends and sets on a serial line, and plays the far end. Outgoing calls
 * append to lists, while incoming bytes and status lines come either at once through receive and
 * setLines or later from a script. The event loop drives the script: due tells when the first step
 * is wanted, and fire runs it. This relies on the script staying sorted by time.
 */
#include "virtual/recording_serial_line.h"

#include <algorithm>

namespace pc {

void RecordingSerialLine::setLine(double bitsPerSecond, int dataBits, Parity parity, int stopBits) {
    formats_.push_back({bitsPerSecond, dataBits, parity, stopBits, clock_.now()});
}

void RecordingSerialLine::setModemControl(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
    controls_.push_back({dtr, rts, clock_.now()});
}

void RecordingSerialLine::send(uint8_t byte, Nanos at) {
    // The time is the one passed in, not the clock's, and DTR is copied so that later changes do
    // not alter the record.
    sent_.push_back({byte, at, dtr_});
}

std::string RecordingSerialLine::sentText() const {
    std::string text;
    for (const SentByte& s : sent_) text.push_back(static_cast<char>(s.byte));
    return text;
}

void RecordingSerialLine::clearRecord() {
    // The list of uses stays, since inUse() reads its last entry; the script and the line states
    // stay too.
    sent_.clear();
    formats_.clear();
    controls_.clear();
}

void RecordingSerialLine::receive(std::string_view bytes) {
    for (char c : bytes) deliver(static_cast<uint8_t>(c));
}

void RecordingSerialLine::setLines(ModemLines lines) {
    // Stored before the report, so that a status read made in response sees the new lines.
    lines_ = lines;
    reportLinesChanged();
}

void RecordingSerialLine::receiveAt(Nanos at, std::string_view bytes) {
    Step step{at, false, std::string(bytes), {}};
    // upper_bound puts a new step behind those with the same time, so equal times play in the
    // order they were added.
    script_.insert(std::upper_bound(script_.begin(), script_.end(), step,
                                    [](const Step& a, const Step& b) { return a.at < b.at; }),
                   step);
}

void RecordingSerialLine::setLinesAt(Nanos at, ModemLines lines) {
    Step step{at, true, {}, lines};
    script_.insert(std::upper_bound(script_.begin(), script_.end(), step,
                                    [](const Step& a, const Step& b) { return a.at < b.at; }),
                   step);
}

Nanos RecordingSerialLine::due(Nanos now, WaitReason) {
    if (script_.empty()) return kNever;
    // An overdue step is due now: one set for 5 gives 8 when now is 8.
    return std::max(now, script_.front().at);
}

void RecordingSerialLine::fire() {
    if (script_.empty()) return;
    // Copied and removed before it runs, so steps added to the script meanwhile can neither
    // invalidate it nor be erased in its place.
    Step step = script_.front();
    script_.erase(script_.begin());
    run(step);
}

void RecordingSerialLine::run(const Step& step) {
    if (step.isLines) {
        setLines(step.lines);
    } else {
        receive(step.bytes);
    }
}

}  // namespace pc
