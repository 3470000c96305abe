/*
 * Maps a permission text to an admin flag and passes that flag to three long-lived windows in
 * turn.
 */
#include "Permissions.h"

#include "AdminForms.h"
#include "MainUnit.h"
#include "RecordsForms.h"
#include "ShellForms.h"
#include "XstjUnit.h"
#include "XtUnit.h"

void applyPermission(const QString &permission) {
    const auto apply = [](bool admin) {
        shellForms().main->applyPermission(admin);
        adminForms().xt->applyPermission(admin);
        recordsForms().xstj->applyPermission(admin);
    };
    if (permission == QString::fromUtf8(kAdministrator))
        apply(true);
    // Two separate tests: a text that matches neither constant calls nothing.
    if (permission == QString::fromUtf8(kOrdinaryUser))
        apply(false);
}
