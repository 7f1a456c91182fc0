#pragma once

// A filled circle with a thin black outline that fills its square: the connection indicator.

#include <QWidget>
#include <cstdint>

#include "control/LinkIndicator.h"

namespace pelmora {

class CircleShape : public QWidget, public LinkIndicator {
    Q_OBJECT
  public:
    explicit CircleShape(QWidget* parent = nullptr);

    void setFillColour(std::uint32_t colour) override;
    std::uint32_t fillColour() const override { return fillColour_; }
    QWidget* widget() override { return this; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::uint32_t fillColour_ = 0;
};

}  // namespace pelmora
