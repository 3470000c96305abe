#include "Permissions.h"

#include "Forms.h"
#include "MainUnit.h"
#include "XstjUnit.h"
#include "XtUnit.h"

void applyPermission(const QString &permission) {
    const Forms &f = forms();
    const auto apply = [&](bool admin) {
        f.main->applyPermission(admin);
        f.xt->applyPermission(admin);
        f.xstj->applyPermission(admin);
    };
    if (permission == QString::fromUtf8(kAdministrator))
        apply(true);
    if (permission == QString::fromUtf8(kOrdinaryUser))
        apply(false);
}
