#pragma once

// The console's one window: every control by its name, the right-click width toggle, Esc to
// close (once no list, menu or tooltip takes it; twice while the load reports its input on),
// and the signal that the window is about to go.

#include <QDeadlineTimer>
#include <QSize>
#include <QWidget>
#include <optional>

#include "control/ConsoleControls.h"

class QButtonGroup;

namespace pelmora {

class MainWindow : public QWidget, public ConsoleControls {
    Q_OBJECT
  public:
    // With the input on, a second close within this time is the one that closes.
    static constexpr int kSecondCloseMs = 3000;
    static constexpr QSize kOuterSize{773, 316};
    static constexpr int kNarrowWidth = 456;
    static constexpr int kWideWidth = 884;

    explicit MainWindow(QWidget* parent = nullptr);

    // Places the window's frame in the middle of its screen, its top left on the screen.
    void centreOnScreen();

  signals:
    void windowClosing();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void createConnectionRow();
    void createLoadRow();
    void createSetValueArea();
    void createModeRadios();
    void createReadouts();
    void createLoggingRow();
    void createHiddenControls();
    void keepClicksOnControls();

    bool mayClose();
    void toggleWidth();
    void applyOuterSize(QSize outer);
    QSize frameExtra() const;

    QButtonGroup* modeGroup_ = nullptr;
    QSize outerSize_ = kOuterSize;
    QSize appliedFrameExtra_;
    bool escapeTakenElsewhere_ = false;
    QObject* filteredWindow_ = nullptr;
    QString title_;
    std::optional<QDeadlineTimer> closeArmed_;
};

}  // namespace pelmora
