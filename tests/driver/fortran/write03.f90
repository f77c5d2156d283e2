! Writes an aux file 03 of n site records as a Fortran post-processor would:
! site r, bin k holds r/1000 + k/100000.
program write03
  implicit none
  character(len=256) :: path, arg
  integer :: n, r, k
  real :: e(55)
  call get_command_argument(1, path)
  call get_command_argument(2, arg)
  read (arg, *) n
  open (3, file=trim(path), form='unformatted', access='sequential', status='unknown')
  do r = 1, n
    do k = 1, 55
      e(k) = real(r) / 1000.0 + real(k) / 100000.0
    end do
    write (3) e
  end do
  close (3)
end program write03
