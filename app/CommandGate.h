#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// The one way in for every command, whatever starts it: a menu, a key, a
// button, a drop, the command line, or the program's own timers and
// arrivals. Long work keeps the window's events going while it runs, so
// input and timers come in the middle of a command; the gate decides once
// what becomes of each: it runs now, waits its turn and then runs in the
// order it came, is refused ("Busy: ..."), or, for a command that replaces
// the document while a file is opening, waits while that open gives way.
// Nothing is dropped without a word, and no command runs inside another.
class CommandGate : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        // Works on the document as it is: waits for a file opening, is
        // refused during other long work.
        work,
        // Replaces the document (an open, a step, closing): a file opening
        // gives way to it; refused during other long work.
        replace,
        // The program's own timers and arrivals: wait for whatever runs.
        tick,
    };

    // What the window is doing when a command comes in the middle of another.
    struct Activity {
        // A file's decode for an open runs; it can be given up.
        bool opening = false;
        // Other long work, as its status message names it; empty for none.
        QString busy_with;
        // The document's generation now.
        quint64 generation = 0;
    };

    // Held by a command while it runs; the gate opens again once the last
    // one goes.
    class Passage {
    public:
        explicit Passage(CommandGate* gate, bool waited) : gate_(gate), waited_(waited) { ++gate_->running_; }
        Passage(Passage&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), waited_(other.waited_) {}
        Passage(const Passage&) = delete;
        Passage& operator=(const Passage&) = delete;
        Passage& operator=(Passage&&) = delete;
        ~Passage() {
            if (gate_) gate_->_leave();
        }
        // Whether the command waited its turn before it ran.
        bool waited() const { return waited_; }

    private:
        CommandGate* gate_;
        bool waited_;
    };

    explicit CommandGate(std::function<Activity()> activity, QObject* parent = nullptr);

    // A command's first step. A passage: go on, holding it to the end. None:
    // return at once; the command was refused (refused() said why) or waits,
    // and `again` runs it when its turn comes.
    std::optional<Passage> enter(Kind kind, std::function<void()> again);

    // Nothing runs and nothing waits: a timer may start what it is for.
    bool is_idle() const { return running_ == 0 && waiting_.isEmpty(); }
    bool is_running() const { return running_ > 0; }
    // A command that replaces the document waits: an open that has not
    // begun its decode yet gives way at once.
    bool replacement_waiting() const;

Q_SIGNALS:
    // A command was refused during long work named `busy_with`.
    void refused(const QString& busy_with);
    // A command that replaces the document came while a file opens.
    void openGiveUpRequested();
    // Commands that waited for a file opening were not run: that open did
    // not land, and what they were meant for never showed.
    void waitingDropped(int count);

private:
    struct Waiting {
        Kind kind;
        std::function<void()> again;
        // Came while a file opened: meant for the picture that open brings.
        bool for_opening;
        quint64 generation;
    };

    void _wait(Kind kind, std::function<void()> again, const Activity& now);
    void _leave();
    void _schedule_next();
    void _run_next();

    std::function<Activity()> activity_;
    QList<Waiting> waiting_;
    int running_ = 0;
    // The waiting command now given its turn passes at once.
    bool admitting_ = false;
    bool next_scheduled_ = false;
};
