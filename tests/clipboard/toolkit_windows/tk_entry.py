# A Tk window whose entry holds argv[1], all of it selected; prints "ready"
# once it has the keyboard focus.
import sys
import tkinter

root = tkinter.Tk()
root.title("quillarium-tk-entry")
entry = tkinter.Entry(root, width=40)
entry.insert(0, sys.argv[1])
entry.pack()


def select():
    root.focus_force()
    entry.focus_set()
    entry.select_range(0, "end")
    print("ready", flush=True)


root.after(300, select)
root.mainloop()
