#pragma once
// A test's temporary folder that holds the standard defaults: they are written out before the
// folder is removed, so a write still under way on the defaults' writer thread cannot recreate a
// file in it and leave the folder behind.

#include "UserDefaults.h"

#include <QTemporaryDir>

class DefaultsFolder : public QTemporaryDir {
public:
    ~DefaultsFolder() { UserDefaults::synchronizeStandard(); }
};
