#include "engine/LogBox.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace dublora {

namespace {

// The window rule decides from lengths alone, so a batch is worked out on lengths
// with the rule's own template: the box ends up exactly as if each line had been
// appended by itself, without laying out text that is cut again at once.
struct TextLength {
  long long length = 0;
  long long cut = 0;  // removed from the front so far

  long long size() const { return length; }
  void erase(long long pos, long long count) {
    count = std::min(count, length - pos);
    length -= count;
    cut += count;
  }
  TextLength& operator+=(const TextLength& line) {
    length += line.length;
    return *this;
  }
};

}  // namespace

LogBox::LogBox(QPlainTextEdit* memo) : memo_(memo), later_(new QTimer(this)) {
  later_->setSingleShot(true);
  connect(later_, &QTimer::timeout, this, [this] { FlushNow(); });
}

LogBox::~LogBox() = default;

void LogBox::Deliver(const std::string& line, int windowLimit) {
  bool first;
  {
    std::lock_guard<std::mutex> guard(lock_);
    first = pending_.empty();
    pending_.push_back({line, windowLimit});
  }
  // Later lines join the batch already asked for; the window's thread hears once.
  if (first) QMetaObject::invokeMethod(this, [this] { FlushSoon(); }, Qt::QueuedConnection);
}

void LogBox::FlushSoon() {
  auto waited = std::chrono::steady_clock::now() - lastFlush_;
  if (waited >= kFlushInterval) {
    FlushNow();  // the first line after a quiet spell shows at once
  } else if (!later_->isActive()) {
    auto rest = std::chrono::ceil<std::chrono::milliseconds>(kFlushInterval - waited);
    later_->start(static_cast<int>(rest.count()));
  }
}

void LogBox::FlushNow() {
  later_->stop();
  std::vector<Line> batch;
  {
    std::lock_guard<std::mutex> guard(lock_);
    batch.swap(pending_);
  }
  if (batch.empty()) return;
  lastFlush_ = std::chrono::steady_clock::now();
  Show(batch);
}

void LogBox::Show(const std::vector<Line>& batch) {
  QTextDocument* doc = memo_->document();
  // Read from the box each time rather than remembered: the start operation clears it.
  // The document counts one closing paragraph separator that is no part of the text.
  const long long before = doc->characterCount() - 1;
  TextLength text{before};
  std::vector<QString> lines;
  lines.reserve(batch.size());
  for (const Line& line : batch) {
    QString shown = QString::fromUtf8(line.text);
    shown.remove(QChar('\r'));
    AppendToLogText(text, TextLength{shown.size()}, line.windowLimit);
    lines.push_back(std::move(shown));
  }

  // The text is always the tail of the old text and the batch, so the cuts add up to
  // one prefix: some of the old text, then maybe lines of the batch never seen.
  const long long fromOld = std::min(text.cut, before);
  long long unseen = text.cut - fromOld;
  QString tail;
  tail.reserve(static_cast<qsizetype>(text.length - (before - fromOld)));
  for (const QString& line : lines) {
    if (unseen >= line.size()) {
      unseen -= line.size();
      continue;
    }
    tail += unseen > 0 ? line.mid(static_cast<qsizetype>(unseen)) : line;
    unseen = 0;
  }

  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  if (fromOld > 0) {
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(fromOld), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(tail);
  cursor.endEditBlock();
  QScrollBar* bar = memo_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace dublora
