#pragma once

#include <QString>

#include <optional>

// Cloud-drive links: an address anywhere whose text holds "/d/" followed by a file id
// (letters, digits, "_" and "-"; the first such place counts) is played from the cloud
// drive's preview page of that id: base + "/file/d/" + id + "/preview?autoplay=1".
// No preview address is made without a configured base.
std::optional<QString> cloudDrivePreviewAddress(const QString& address, const QString& cloudDriveBase);
