/*
 * Tells the picker's owner that it ended, and whether with changes saved.
 */
#pragma once

class KPLocationViewController;

class KPLocationViewControllerDelegate {
public:
    virtual ~KPLocationViewControllerDelegate() = default;
    virtual void locationViewControllerFinished(KPLocationViewController&, bool saved) = 0;
};
