#include "archive/RunFacts.h"

#include <QCryptographicHash>
#include <QUuid>

namespace pelmora::ctl {

std::string NewRunId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string Sha256Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

}  // namespace pelmora::ctl
