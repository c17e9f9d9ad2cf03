#pragma once
// placeholder until the demo services land
#include <QObject>
