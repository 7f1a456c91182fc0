#pragma once

// A readout never cuts its value off: a text that fits is drawn at the readout's own pixel
// size, one that would not is drawn at the largest smaller size that fits, same face and
// weight. A clipped "3855mAh" would read as "855mAh".

class QLineEdit;

namespace pelmora {

// Fits the readout's current text now and every text it is given from now on.
void KeepTextWhole(QLineEdit* readout, int pixelHeight);

}  // namespace pelmora
