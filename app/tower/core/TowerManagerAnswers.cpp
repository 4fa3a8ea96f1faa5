// The tower manager's answer handling: which rules a received chunk is matched against, what a
// recognised answer changes, and how the command then ends.
//
// Two answers can be awaited at once: that of a command whose callback waits, and that of a
// command sent after it without one (a summary, the sensory flags, the trigger mode, a console
// line). The comms module's tag names the command sent last; the waiting command's tag is kept
// here until its own answer has come. Whichever of the two answers the buffer shows first is
// taken, and only its text is cut out, so the other answer, before or after it, stays for its own
// rule. With one answer awaited the buffer is cleared once it has come, as before.
#include "Logger.h"
#include "TowerManagerCore.h"
#include "TowerText.h"

namespace {

void debugLog(const QString& line)
{
    TLogger::debug(TTowerManagerCore::LogTypeTowerManager, line);
}

const QString ResponseTimerOff = QStringLiteral("Tower: Response Timer: off");

} // namespace

void TTowerManagerCore::matchAnswers(qint32 tag, quint64 sendsAtDelivery)
{
    for (;;) {
        const TTowerAnswerRule& last = towerAnswerRule(tag);
        const bool twoAwaited =
            pendingCallback && last.kind != ETowerAnswerKind::None && (tag & 0xFF) != (m_pendingTag & 0xFF);
        if (!twoAwaited) {
            // The waiting command's answer, or else that of the command sent last.
            const TTowerAnswerRule& rule = pendingCallback ? towerAnswerRule(m_pendingTag) : last;
            if (rule.kind == ETowerAnswerKind::None) {
                m_receiveBuffer.clear();
                summaryTimer.stop();
                return;
            }
            const std::optional<TTowerAnswerMatch> answer = findTowerAnswer(rule, m_receiveBuffer);
            if (!answer)
                return;
            applyAnswer(rule, *answer, m_receiveBuffer);
            finishAnswer(true, sendsAtDelivery);
            return;
        }

        const TTowerAnswerRule& waiting = towerAnswerRule(m_pendingTag);
        const std::optional<TTowerAnswerMatch> own = findTowerAnswer(waiting, m_receiveBuffer);
        const std::optional<TTowerAnswerMatch> other = findTowerAnswer(last, m_receiveBuffer);
        if (own && (!other || own->start <= other->start)) {
            // The waiting command is done; the last command's answer is still awaited under `tag`.
            applyAnswer(waiting, *own, m_receiveBuffer.left(own->end));
            m_receiveBuffer.remove(own->start, own->end - own->start);
            debugLog(ResponseTimerOff);
            responseTimer.stop();
            runPendingCallback(true);
            summaryTimer.start();
            if (suspended)
                return;
            continue;
        }
        if (!other)
            return;
        applyAnswer(last, *other, m_receiveBuffer.left(other->end));
        m_receiveBuffer.remove(other->start, other->end - other->start);
        if (suspended)
            return;
        if (m_pendingTimedOut) {
            // Past its time-out the waiting command holds nothing up any more: it ends unanswered.
            finishAnswer(false, sendsAtDelivery);
            return;
        }
        // Back to the waiting command: its tag is current again, unless something was sent since.
        if (m_comms->sendCount() == sendsAtDelivery)
            m_comms->setTag(m_pendingTag);
        tag = m_pendingTag;
    }
}

void TTowerManagerCore::applyAnswer(const TTowerAnswerRule& rule, const TTowerAnswerMatch& answer,
                                    const QString& text)
{
    switch (rule.kind) {
    case ETowerAnswerKind::None:
        return;
    case ETowerAnswerKind::AnyChunk:
        debugLog(rule.debugLine);
        return;
    case ETowerAnswerKind::Summary: {
        TTowerSortedChangeList changes;
        if (currentTower) {
            decodeTowerSummary(text, *currentTower, changes,
                               [&](ETowerFlagWord word, const QString& property, const QString& shown) {
                                   QStringList added;
                                   flagChanged(word, property, shown, added);
                                   for (const QString& name : added)
                                       changes.add(name);
                               });
        }
        emit updateCheckRequested();
        debugLog(rule.debugLine);
        if (!changes.isEmpty())
            notifyListenersDeviceDetailsChanged(changes.names());
        return;
    }
    case ETowerAnswerKind::SensoryFlags:
        storeAnswerValue(rule.property, answer.value);
        debugLog(rule.debugLine);
        notifyListenersDeviceDetailsChanged({rule.property});
        return;
    case ETowerAnswerKind::IntegerAnswer:
    case ETowerAnswerKind::TextAnswer: {
        const QString value = rule.kind == ETowerAnswerKind::IntegerAnswer
                                  ? QString::number(towerIntValue(answer.value, 0))
                                  : answer.value;
        const QString property = rule.property.isEmpty() ? pendingPropertyId : rule.property;
        storeAnswerValue(property, value);
        if (rule.clearsMute)
            storeAnswerValue(QStringLiteral("Mute"), QStringLiteral("0"));
        debugLog(rule.debugWithValue ? rule.debugLine + value : rule.debugLine);
        if (rule.notifyChange && !property.isEmpty())
            notifyListenersDeviceDetailsChanged({property});
        return;
    }
    }
}

void TTowerManagerCore::finishAnswer(bool answered, quint64 sendsAtDelivery)
{
    debugLog(ResponseTimerOff);
    responseTimer.stop();
    m_receiveBuffer.clear();
    runPendingCallback(answered);
    // A command sent meanwhile (by the callback or a listener) keeps its tag for its own answer.
    if (m_comms->sendCount() == sendsAtDelivery)
        m_comms->resetTag();
    summaryTimer.start();
}

void TTowerManagerCore::runPendingCallback(bool success)
{
    if (!pendingCallback)
        return;
    const quint64 serial = m_callbackSerial;
    // A copy: the callback may replace pendingCallback (through suspend) while it runs. It is still
    // the pending one while it runs, so a callback command it sends is refused.
    const TTowerAsyncOperationCallback callback = pendingCallback;
    callback(success);
    if (serial == m_callbackSerial)
        pendingCallback = nullptr;
}
